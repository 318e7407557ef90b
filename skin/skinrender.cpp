// Build tool of the skin: renders an SVG to a PNG at a scale, or scales a style sheet's sizes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: skinrender in.svg out.png SCALE\n"
                         "       skinrender --scale-sheet in.qss out.qss SCALE\n");
    return 2;
}

bool makeParent(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

int renderSvg(const QString& in, const QString& out, int scale)
{
    QSvgRenderer renderer(in);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "skinrender: cannot read %s\n", qPrintable(in));
        return 1;
    }
    // The width/height of the SVG are the pixels of the default skin.
    const QSize size = renderer.defaultSize() * scale;
    if (size.isEmpty()) {
        std::fprintf(stderr, "skinrender: %s has no size\n", qPrintable(in));
        return 1;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    // Through a temporary file: an interrupted build must not leave a cut-off picture that
    // looks newer than its source.
    QSaveFile target(out);
    if (!makeParent(out) || !target.open(QIODevice::WriteOnly) || !image.save(&target, "PNG") ||
        !target.commit()) {
        std::fprintf(stderr, "skinrender: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

// Every "<n>px" of the sheet is multiplied, so the 4K skin keeps the default's proportions.
int scaleStyle(const QString& in, const QString& out, int scale)
{
    QFile source(in);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "skinrender: cannot read %s\n", qPrintable(in));
        return 1;
    }
    const QString sheet = QString::fromUtf8(source.readAll());
    static const QRegularExpression pixels(QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)px\\b"));
    QString result;
    qsizetype last = 0;
    for (auto it = pixels.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(sheet).mid(last, match.capturedStart() - last);
        result += QString::number(match.captured(1).toDouble() * scale) + QStringLiteral("px");
        last = match.capturedEnd();
    }
    result += QStringView(sheet).mid(last);

    QSaveFile target(out);
    if (!makeParent(out) || !target.open(QIODevice::WriteOnly) ||
        target.write(result.toUtf8()) < 0 || !target.commit()) {
        std::fprintf(stderr, "skinrender: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

// No application object: the raster painter and the SVG renderer need none, and a
// QGuiApplication would want a platform plugin (and eat options such as "-style").
int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const bool sheet = !args.isEmpty() && args.first() == QLatin1String("--scale-sheet");
    if (sheet)
        args.removeFirst();
    if (args.size() != 3)
        return usage();
    bool ok = false;
    const int scale = args.at(2).toInt(&ok);
    if (!ok || scale < 1)
        return usage();
    return sheet ? scaleStyle(args.at(0), args.at(1), scale)
                 : renderSvg(args.at(0), args.at(1), scale);
}

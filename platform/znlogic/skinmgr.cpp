// The client's skin: where its images and style sheet live, the one scale decision (the 4K
// flag, or Qt's own scaling with the "@2x" images) and cached pixmaps.
#include "skinmgr.h"

#include "paramsmgr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QScreen>

namespace {

QString withSlash(QString path)
{
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Screens exist only under a QGuiApplication; a console tool gets the default skin.
const QGuiApplication* guiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// "EMap/channel.png" drawn at twice its pixels: "EMap/channel@2x.png", the name Qt's own
// loaders (style sheets, icons) look for.
QString atRatio(const QString& path, int ratio)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString suffix = QStringLiteral("@%1x").arg(ratio);
    return dot > slash ? path.left(dot) + suffix + path.mid(dot) : path + suffix;
}

} // namespace

SkinMgr::SkinMgr() = default;

QString SkinMgr::skinRootPath() const
{
    if (_root.isEmpty()) {
        const QString configured =
            znParamsMgr()->value(QStringLiteral("skin/path")).toString().trimmed();
        _root = configured.isEmpty()
                    ? withSlash(QCoreApplication::applicationDirPath() + QStringLiteral("/skin"))
                    : withSlash(configured);
    }
    return _root;
}

bool SkinMgr::b4kScreen() const
{
    if (_is4k < 0) {
        const QScreen* screen = guiApplication() ? QGuiApplication::primaryScreen() : nullptr;
        const QVariant configured = znParamsMgr()->value(QStringLiteral("skin/4k"));
        if (screen && screen->devicePixelRatio() > 1.0) {
            // Qt already draws every logical pixel larger: the doubled skin on top of that
            // would make the client four times its size.
            _is4k = 0;
        } else if (configured.isValid()) {
            _is4k = configured.toBool() ? 1 : 0;
        } else {
            _is4k = screen && screen->geometry().width() >= 3840 ? 1 : 0;
        }
    }
    return _is4k == 1;
}

int SkinMgr::scale() const
{
    return b4kScreen() ? 2 : 1;
}

int SkinMgr::imageRatio() const
{
    if (_imageRatio < 0) {
        // The application's ratio is that of its densest screen: images stay sharp on each.
        const QGuiApplication* app = guiApplication();
        _imageRatio = !b4kScreen() && app && app->devicePixelRatio() > 1.0 ? 2 : 1;
    }
    return _imageRatio;
}

QString SkinMgr::imagesFilePath() const
{
    return skinRootPath() + (b4kScreen() ? QStringLiteral("4k") : QStringLiteral("default")) +
           QStringLiteral("/images/");
}

QPixmap SkinMgr::getPixmap(const QString& group, const QString& file, const QSize& size, int index,
                           int count) const
{
    const QString path = imagesFilePath() + group + QLatin1Char('/') + file;
    const int wanted = imageRatio();
    const QString key = QStringLiteral("znskin|%1|%2x%3|%4/%5|@%6")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(index)
                            .arg(count)
                            .arg(wanted);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    // A skin of someone else's without the larger images still shows, only less sharp.
    int ratio = wanted;
    if (ratio == 1 || !pixmap.load(atRatio(path, ratio))) {
        ratio = 1;
        if (!pixmap.load(path))
            return QPixmap();
    }
    if (count > 0) {
        if (index < 0 || index >= count)
            return QPixmap();
        const int frameWidth = pixmap.width() / count;
        pixmap = pixmap.copy(index * frameWidth, 0, frameWidth, pixmap.height());
    }
    if (size.isValid() && !size.isEmpty() && size * ratio != pixmap.size())
        pixmap = pixmap.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString SkinMgr::styleSheet() const
{
    const QString skin = b4kScreen() ? QStringLiteral("4k") : QStringLiteral("default");
    QFile file(skinRootPath() + skin + QStringLiteral("/style.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString sheet = QString::fromUtf8(file.readAll());
    // Quoted, so that an install folder with spaces or brackets still parses.
    static const QRegularExpression imageUrl(QStringLiteral("url\\(\\s*images/([^)\\s]*)\\s*\\)"));
    sheet.replace(imageUrl, QStringLiteral("url(\"") + imagesFilePath() + QStringLiteral("\\1\")"));
    return sheet;
}

void SkinMgr::reload()
{
    _is4k = -1;
    _imageRatio = -1;
    _root.clear();
    // Pixmaps are keyed by path only, so files changed on disk need the whole cache gone.
    QPixmapCache::clear();
}

SkinMgr* znSkinMgr()
{
    static SkinMgr instance;
    return &instance;
}

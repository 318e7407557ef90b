// Helpers of the operator's-day test: the second client's printed tree, finding rows and
// buttons, the GIS page's answers, and mouse gestures as a hand makes them.
#pragma once

#include <customizemapview.h>
#include <emaptreenode.h>
#include <gispagetest.h>
#include <mygraphicsitem.h>
#include <mygraphicsscene.h>
#include <mygraphicsview.h>
#include <mywebview.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

namespace OperatorDay {

inline constexpr int PageTimeoutMs = 30000;
inline constexpr int PlayTimeoutMs = 20000;

// One line of the client's --print-tree.
struct PrintedNode
{
    int depth = 0;
    QString kind;
    QString name;
    QString guid;
    double x = 0;
    double y = 0;
    int zoom = 0;
};

// A name as printed: \t, \n, \r and \\ stand for a tab, line breaks and a backslash.
inline QString unescaped(const QString& printed)
{
    QString name;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const QChar c = printed.at(i);
        if (c != QLatin1Char('\\') || i + 1 == printed.size()) {
            name += c;
            continue;
        }
        const QChar next = printed.at(++i);
        name += next == QLatin1Char('t')   ? QChar(u'\t')
                : next == QLatin1Char('n') ? QChar(u'\n')
                : next == QLatin1Char('r') ? QChar(u'\r')
                                           : next;
    }
    return name;
}

inline QList<PrintedNode> parseTree(const QString& text)
{
    QList<PrintedNode> nodes;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        int spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        const QStringList f = line.mid(spaces).split(QLatin1Char('\t'));
        if (f.size() != 6)
            continue;
        nodes.append({spaces / 2, f[0], unescaped(f[1]), f[2], f[3].toDouble(), f[4].toDouble(),
                      f[5].toInt()});
    }
    return nodes;
}

inline const PrintedNode* byGuid(const QList<PrintedNode>& nodes, const QString& guid)
{
    for (const PrintedNode& n : nodes) {
        if (n.guid == guid)
            return &n;
    }
    return nullptr;
}

inline const PrintedNode* byName(const QList<PrintedNode>& nodes, const QString& name)
{
    for (const PrintedNode& n : nodes) {
        if (n.name == name)
            return &n;
    }
    return nullptr;
}

// The index showing text in model, searched through the whole tree.
inline QModelIndex rowWithText(const QAbstractItemModel* model, const QString& text)
{
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, text, 1,
                     Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
    return found.value(0);
}

inline QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->text().remove(QLatin1Char('&')) == text && b->isVisible())
            return b;
    }
    return nullptr;
}

// The result of script in the GIS page, waiting for it.
inline QVariant js(MyWebView* web, const QString& script)
{
    return GisPageTest::js(web->page(), script);
}

// Whether the GIS page shows map's centre and zoom.
inline bool showsViewOf(MyWebView* web, const EMapTreeNode* map)
{
    const QVariantMap view = js(web, QStringLiteral("znGis.view()")).toMap();
    return view.value(QStringLiteral("zoom")).toInt() == map->zoom() &&
           qAbs(view.value(QStringLiteral("lng")).toDouble() - map->position().x()) < 1e-9 &&
           qAbs(view.value(QStringLiteral("lat")).toDouble() - map->position().y()) < 1e-9;
}

// Lets the layouts follow a panel that was shown or hidden: the map view centres its scene
// again when it is resized, which moves every item under the pointer.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Presses at from, moves to to in small steps as a hand does (the pointer stays over the
// item it drags, so the view does not pan) and lets go.
inline void dragWithMouse(QWidget* viewport, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const QPoint delta = to - from;
    const int steps = qMax(1, qMax(qAbs(delta.x()), qAbs(delta.y())) / 4);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(viewport, from + delta * i / steps);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

// The item of view's picture map labelled name, or null.
inline MyGraphicsItem* itemNamed(const CustomizeMapView* view, const QString& name)
{
    const QList<QGraphicsItem*> all = view->scene()->items();
    for (QGraphicsItem* each : all) {
        auto item = qgraphicsitem_cast<MyGraphicsItem*>(each);
        if (item && item->label() == name)
            return item;
    }
    return nullptr;
}

// The middle of item's icon on view's viewport: the label may be covered by a neighbour.
inline QPoint onViewport(const CustomizeMapView* view, const MyGraphicsItem* item)
{
    return view->graphicsView()->mapFromScene(item->mapToScene(item->iconRect().center()));
}

inline QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace OperatorDay

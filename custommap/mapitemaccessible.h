// What assistive technology reads of a picture map: the view as a pane, its items as children.
#pragma once

#include "znelectronicmappage_global.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>

class EMapTreeNode;
class MyGraphicsItem;
class MyGraphicsScene;
class MyGraphicsView;

// An item of a picture map: a camera is a button named "<name>, <live state>, <map>" (e.g.
// "Camera 2, online, Headquarters"), a map or hot region a link named "<name>, <map>"; the
// description is the item's tooltip. Its parent is the view showing its scene.
class ZNEMAPPAGE_EXPORT MapItemAccessible : public QAccessibleObject
{
    Q_DECLARE_TR_FUNCTIONS(MapItemAccessible)

public:
    explicit MapItemAccessible(MyGraphicsItem* item);

    // Makes Qt ask these classes for every MyGraphicsView and MyGraphicsItem; once per
    // process, later calls do nothing.
    static void install();
    // The name of node's item labelled label on the map mapName, on every kind of map.
    static QString nameOf(const EMapTreeNode* node, const QString& label, const QString& mapName);

    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    MyGraphicsItem* _item() const;
    MyGraphicsView* _graphicsView() const;
};

// A picture map's graphics view: a pane named after the shown map, whose children are the
// map's items in the order Tab visits them.
class ZNEMAPPAGE_EXPORT MapViewAccessible : public QAccessibleWidget
{
public:
    explicit MapViewAccessible(MyGraphicsView* view);

    QString text(QAccessible::Text t) const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    MyGraphicsScene* _scene() const;
};

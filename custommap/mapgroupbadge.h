// The badge that stands for a group of overlapping items on a zoomed-out picture map.
#pragma once

#include "znelectronicmappage_global.h"

#include "livestatemark.h"

#include <QGraphicsItem>

#include <vector>

class MyGraphicsItem;

// A round badge with the number of items it stands for, drawn at a fixed size on screen like
// the items. A press zooms the view in to the first level at which the group splits, centred
// on the badge. It shows the worst live state of its items (offline, an acknowledged alarm),
// as the GIS map's clusters do; an item whose alarm waits for acknowledgement is never in a
// group. Badges are not movable: in the edit state a badge is pressed like in preview
// (it zooms), and its items can be dragged once they show on their own.
class ZNEMAPPAGE_EXPORT MapGroupBadge : public QGraphicsItem
{
public:
    enum
    {
        Type = UserType + 2
    };

    // members: the hidden items the badge stands for, owned by the scene, which replaces its
    // badges before any of them goes. factor: the share of its size the badge shows in scene
    // units (MapItemGroups::itemFactor).
    MapGroupBadge(std::vector<MyGraphicsItem*> members, double factor);

    int count() const { return int(_members.size()); }
    // The items it stands for.
    const std::vector<MyGraphicsItem*>& members() const { return _members; }
    // Stands for members from now on (the scene moves it to their centre).
    void setMembers(std::vector<MyGraphicsItem*> members);
    // The worst live look of its items, worked out when first asked for (when first drawn).
    LiveStateMark::Look look() const;
    // The live state of member changed: the badge is repainted when its look changes.
    void memberChanged(const MyGraphicsItem* member);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    std::vector<MyGraphicsItem*> _members;
    double _side;
    // Each member's look as last read, in the order of _members, and how many have each
    // look: a change of one member costs no pass over the others' states. Empty until the
    // look is first asked for.
    mutable std::vector<quint8> _memberLooks;
    mutable int _lookCounts[LiveStateMark::Alarm + 1] = {};
};

// The hidden parent of the items that stand behind badges. It clips its children, so the
// scene's index leaves them out (they are neither drawn nor hit, and a frame never visits
// them); their positions stay scene positions, as it sits at the origin untransformed.
class ZNEMAPPAGE_EXPORT MapGroupHolder : public QGraphicsItem
{
public:
    enum
    {
        Type = UserType + 3
    };

    MapGroupHolder();

    int type() const override { return Type; }
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

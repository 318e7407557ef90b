// Level of detail of a picture map: which items group into one badge and which labels show.
#pragma once

#include "znelectronicmappage_global.h"

#include <QPointF>
#include <QRectF>

#include <vector>

// Works on viewport pixels at a view scale. Items keep their size on screen at every zoom
// (MyGraphicsItem), so two icons that overlap at one scale come apart as the scale grows.
// Icons whose centres lie closer than GroupDistance of an icon's side on both axes overlap;
// the first item (in the order given) that overlaps another gathers every unassigned item
// within GatherDistance into its group, so a dense area shows badges about that far apart.
// A pinned item (selected, or in an alarm that waits for acknowledgement) is never grouped.
// Of the items left alone, a label shows when it covers no icon, badge or label shown before
// it.
class ZNEMAPPAGE_EXPORT MapItemGroups
{
public:
    struct Entry
    {
        // The item's position and bounding rectangle (item coordinates at scale 1).
        QPointF pos;
        QRectF bounds;
        bool pinned = false;
    };

    // The fraction of an icon's side below which two icons count as overlapping: icons that
    // share less than a quarter of their side are still told apart.
    static constexpr double GroupDistance = 0.75;
    // How far around it (in icon sides, on both axes) a group takes the items left.
    static constexpr double GatherDistance = 2;
    // The side of a badge at scale 1, in pixels.
    static constexpr double BadgeSide = 26;

    // Groups entries for scale; grouping false leaves every item alone (labels are still
    // picked).
    void compute(const std::vector<Entry>& entries, double scale, bool grouping);

    int groupCount() const { return int(_groupStart.size()) - 1; }
    // The entries of group g, as indices into the entries given.
    const int* groupBegin(int g) const { return _members.data() + _groupStart[size_t(g)]; }
    const int* groupEnd(int g) const { return _members.data() + _groupStart[size_t(g) + 1]; }
    int groupSize(int g) const { return _groupStart[size_t(g) + 1] - _groupStart[size_t(g)]; }
    // The mean of the group's icon centres, in scene coordinates.
    QPointF groupCentre(int g) const { return _groupCentres[size_t(g)]; }
    // The group of entry i, or -1 when it is alone.
    int groupOf(int i) const { return _groupOf[size_t(i)]; }
    bool labelShown(int i) const { return _labelShown[size_t(i)] != 0; }

    // The size in scene units of one pixel of an item shown at scale: items keep their size
    // on screen.
    static double itemFactor(double scale) { return scale > 0 ? 1 / scale : 1; }
    // In scene units at scale: how close two icon centres are on both axes when the icons
    // overlap, and how far around it a group takes the items left.
    static double reach(double scale);
    static double gatherReach(double scale);
    // The icon's centre of an entry in scene coordinates at scale.
    static QPointF iconCentre(const Entry& entry, double scale);

private:
    std::vector<int> _groupOf;
    std::vector<int> _groupStart;
    std::vector<int> _members;
    std::vector<QPointF> _groupCentres;
    std::vector<char> _labelShown;
};

// Level of detail of a picture map: groups of overlapping icons and the labels that fit.
#include "mapitemgroups.h"

#include <QHash>

#include <cmath>

namespace {

constexpr double IconSide = 25;
constexpr double IconTop = -12;
constexpr double LabelOffset = 27;

qint64 cellKey(qint64 x, qint64 y)
{
    // Shifted as unsigned: cells left of or above the origin have negative numbers.
    return qint64((quint64(x) << 32) ^ (quint64(y) & 0xffffffffu));
}

// Indices of points or rectangles by the square cells they touch: one chain per cell through
// a shared array, so a whole map costs two allocations rather than one per cell.
class CellGrid
{
public:
    explicit CellGrid(double cell, size_t expected) : _cell(cell)
    {
        _heads.reserve(qsizetype(expected));
        _links.reserve(expected);
    }

    void insert(const QRectF& r, int value)
    {
        forCells(r, [&](qint64 key) {
            int& head = _heads[key];
            // QHash default-constructs 0: chains store index + 1.
            _links.push_back({value, head});
            head = int(_links.size());
        });
    }

    // Calls f(value) for every value in a cell r touches (a value may come more than once).
    template <typename F>
    bool any(const QRectF& r, F f) const
    {
        bool found = false;
        forCells(r, [&](qint64 key) {
            if (found)
                return;
            for (int link = _heads.value(key); link != 0 && !found;
                 link = _links[size_t(link - 1)].next)
                found = f(_links[size_t(link - 1)].value);
        });
        return found;
    }

private:
    struct Link
    {
        int value;
        int next;
    };

    template <typename F>
    void forCells(const QRectF& r, F f) const
    {
        const qint64 x0 = qint64(std::floor(r.left() / _cell));
        const qint64 x1 = qint64(std::floor(r.right() / _cell));
        const qint64 y0 = qint64(std::floor(r.top() / _cell));
        const qint64 y1 = qint64(std::floor(r.bottom() / _cell));
        for (qint64 y = y0; y <= y1; ++y)
            for (qint64 x = x0; x <= x1; ++x)
                f(cellKey(x, y));
    }

    double _cell;
    QHash<qint64, int> _heads;
    std::vector<Link> _links;
};

QRectF scaledRect(const QPointF& pos, const QRectF& local, double factor)
{
    return QRectF(pos + local.topLeft() * factor, local.size() * factor);
}

QRectF iconRectOf(const MapItemGroups::Entry& entry, double factor)
{
    return scaledRect(entry.pos, QRectF(entry.bounds.left(), IconTop, IconSide, IconSide), factor);
}

} // namespace

QPointF MapItemGroups::iconCentre(const Entry& entry, double scale)
{
    return iconRectOf(entry, itemFactor(scale)).center();
}

double MapItemGroups::reach(double scale)
{
    return GroupDistance * IconSide * itemFactor(scale);
}

double MapItemGroups::gatherReach(double scale)
{
    return GatherDistance * IconSide * itemFactor(scale);
}

void MapItemGroups::compute(const std::vector<Entry>& entries, double scale, bool grouping)
{
    const size_t n = entries.size();
    // Everything in scene units: an item shows factor of its size there.
    const double factor = itemFactor(scale);
    const double reach = MapItemGroups::reach(scale);
    const double gather = gatherReach(scale);
    _groupOf.assign(n, -1);
    _groupStart.assign(1, 0);
    _members.clear();
    _groupCentres.clear();
    _labelShown.assign(n, 0);

    std::vector<QPointF> centres(n);
    for (size_t i = 0; i < n; ++i)
        centres[i] = iconRectOf(entries[i], factor).center();

    if (grouping && n > 1) {
        CellGrid grid(gather, n);
        for (size_t i = 0; i < n; ++i) {
            if (!entries[i].pinned)
                grid.insert(QRectF(centres[i], QSizeF(0, 0)), int(i));
        }
        std::vector<int> near;
        for (size_t i = 0; i < n; ++i) {
            if (entries[i].pinned || _groupOf[i] >= 0)
                continue;
            const QPointF c = centres[i];
            const auto within = [&](int j, double d) {
                return size_t(j) != i && _groupOf[size_t(j)] < 0 && !entries[size_t(j)].pinned &&
                       std::abs(centres[size_t(j)].x() - c.x()) < d &&
                       std::abs(centres[size_t(j)].y() - c.y()) < d;
            };
            // Only an item that covers another starts a group; the group then takes every
            // item around it, so that a dense area shows a few badges rather than a wall.
            const bool covers = grid.any(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach),
                                         [&](int j) { return within(j, reach); });
            if (!covers)
                continue;
            near.clear();
            grid.any(QRectF(c.x() - gather, c.y() - gather, 2 * gather, 2 * gather), [&](int j) {
                if (within(j, gather)) {
                    _groupOf[size_t(j)] = -2; // taken, numbered below
                    near.push_back(j);
                }
                return false;
            });
            const int g = groupCount();
            QPointF sum = c;
            _members.push_back(int(i));
            _groupOf[i] = g;
            for (int j : near) {
                _groupOf[size_t(j)] = g;
                _members.push_back(j);
                sum += centres[size_t(j)];
            }
            _groupStart.push_back(int(_members.size()));
            _groupCentres.push_back(sum / double(near.size() + 1));
        }
    }

    // What a label must not cover: the badges and the icons of the items left alone.
    std::vector<QRectF> taken;
    taken.reserve(size_t(groupCount()) + n / 4);
    const double badge = BadgeSide * factor;
    for (const QPointF& c : _groupCentres)
        taken.emplace_back(c.x() - badge / 2, c.y() - badge / 2, badge, badge);
    for (size_t i = 0; i < n; ++i) {
        if (_groupOf[i] < 0)
            taken.push_back(iconRectOf(entries[i], factor));
    }
    CellGrid occupied(4 * IconSide * factor, taken.size() + n / 4);
    for (size_t k = 0; k < taken.size(); ++k)
        occupied.insert(taken[k], int(k));
    // Pinned labels first: they show whatever they cover.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            const Entry& entry = entries[i];
            if (_groupOf[i] >= 0 || entry.pinned != (pass == 0) ||
                entry.bounds.width() <= LabelOffset)
                continue;
            const QRectF label =
                scaledRect(entry.pos,
                           QRectF(entry.bounds.left() + LabelOffset, entry.bounds.top(),
                                  entry.bounds.width() - LabelOffset, entry.bounds.height()),
                           factor);
            const bool covers =
                occupied.any(label, [&](int k) { return taken[size_t(k)].intersects(label); });
            if (covers && !entry.pinned)
                continue;
            _labelShown[i] = 1;
            taken.push_back(label);
            occupied.insert(label, int(taken.size() - 1));
        }
    }
}

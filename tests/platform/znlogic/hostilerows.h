// Map databases with rows the map tree cannot show as they are, written as SQL that both
// SQLite and PostgreSQL take: a load and save of the unchanged tree must keep every row.
#pragma once

#include <QString>
#include <QTest>

namespace HostileRows {

// A map row. The coordinates that the tree does not keep for its kind are 0, and the orders of
// the rows it shows are those that a save gives them (0, 1, ... among one parent's children),
// so that every row must read back exactly as it was written.
inline QString map(const char* guid, const char* parent, int kind, const char* name, int order,
                   double x = 0, double y = 0)
{
    const bool gis = kind == 3;
    return QStringLiteral("INSERT INTO maps (guid, parent_guid, kind, name, image_path, "
                          "center_lng, center_lat, zoom, pos_x, pos_y, sort_order) VALUES "
                          "('%1', %2, %3, '%4', 'p/%1.png', %5, %6, 7, %7, %8, %9);")
        .arg(QString::fromUtf8(guid), parent ? QStringLiteral("'%1'").arg(QString::fromUtf8(parent))
                                             : QStringLiteral("NULL"))
        .arg(kind)
        .arg(QString::fromUtf8(name))
        .arg(gis ? x : 0)
        .arg(gis ? y : 0)
        .arg(gis ? 0 : x)
        .arg(gis ? 0 : y)
        .arg(order);
}

inline QString item(const char* guid, const char* map, int kind, const char* channel, int order)
{
    return QStringLiteral("INSERT INTO items (guid, map_guid, kind, channel_id, name, pos_x, "
                          "pos_y, sort_order) VALUES ('%1', '%2', %3, '%4', 'Camera %1', 1.5, "
                          "-2.25, %5);")
        .arg(QString::fromUtf8(guid), QString::fromUtf8(map))
        .arg(kind)
        .arg(QString::fromUtf8(channel))
        .arg(order);
}

// Columns: rows (the SQL), shown (how many nodes the tree shows of them).
inline void addData()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("shown");

    // Every file also holds a sound map with a channel, which must not suffer either.
    const QString sound =
        map("ok", nullptr, 2, "Sound", 0, 5, 6) + item("ok-cam", "ok", 6, "c0", 0);
    for (int kind : {0, 6, 99}) {
        QTest::addRow("map of kind %d with child maps and items", kind)
            << sound + map("odd", nullptr, kind, "Odd", 3) +
                   map("child", "odd", 2, "Child", 1, 4, 5) +
                   map("grandchild", "child", 4, "Grandchild", 0, 1, 2) +
                   item("odd-cam", "odd", 6, "c1", 0) + item("child-cam", "child", 6, "c2", 1)
            << 5;
    }
    QTest::newRow("items whose map is missing")
        << sound + item("lost-1", "gone", 6, "c1", 0) + item("lost-2", "", 6, "c2", 1) << 2;
    QTest::newRow("item GUID equal to a map GUID")
        << sound + map("twin", nullptr, 3, "Twin", 1, 113.5, 23.25) + item("twin", "ok", 6, "c1", 1)
        << 3;
    QTest::newRow("items of other kinds")
        << sound + item("kind-2", "ok", 2, "c1", 1) + item("kind-0", "ok", 0, "c2", 2) +
               item("kind-99", "ok", 99, "c3", 3)
        << 2;
    QTest::newRow("empty GUIDs") << sound + map("", nullptr, 2, "No GUID", 2) +
                                        item("", "ok", 6, "c1", 1)
                                 << 2;
    QTest::newRow("parents in a loop")
        << sound + map("a", "b", 2, "A", 0) + map("b", "a", 4, "B", 1) +
               item("a-cam", "a", 6, "c1", 0)
        << 5;
    QTest::newRow("missing parent") << sound + map("orphan", "nowhere", 4, "Orphan", 1, 3, 4) +
                                           item("orphan-cam", "orphan", 6, "c1", 0)
                                    << 4;
}

} // namespace HostileRows

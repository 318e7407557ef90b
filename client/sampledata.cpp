// Sample maps, pictures and channels for a first start.
#include "sampledata.h"

#include "imagefile.h"

#include <channeldirectory.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <pzrecords.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// A simple floor plan: outer walls, rooms along a corridor, room labels. Drawn light on dark,
// like the client around it: the map items' labels are drawn in the client's text colour.
bool drawFloorPlan(const QString& path, const QString& title, int rooms)
{
    // A new QImage holds undefined pixels, so the fill right after it is what gives the plan its
    // background.
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(40, 47, 58));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(112, 126, 145), 10));
    p.drawRect(40, 40, 1520, 920);
    p.setPen(QPen(QColor(112, 126, 145), 5));
    // Whole pixels, so the rooms may end just short of the outer wall: 5 rooms get 304 each and
    // end exactly at 1560, 3 rooms get 506 and end at 1558. The count must be at least 1, since it
    // is the divisor.
    const int width = 1520 / rooms;
    for (int i = 0; i < rooms; ++i) {
        const int x = 40 + i * width;
        // The upper row ends at y 400 and the lower one starts at 600. The 200 pixels between them
        // are the corridor, which holds the dashed line and the title.
        p.drawRect(x, 40, width, 360);
        p.drawRect(x, 600, width, 360);
        QFont font = p.font();
        font.setPixelSize(28);
        p.setFont(font);
        // Only the upper row is labelled. Letter and number advance together: i = 0 gives A101, i
        // = 4 gives E105.
        p.drawText(QRect(x, 150, width, 60), Qt::AlignCenter,
                   QStringLiteral("%1%2").arg(QChar(u'A' + i)).arg(101 + i));
    }
    p.setPen(QPen(QColor(78, 89, 105), 3, Qt::DashLine));
    p.drawLine(40, 500, 1560, 500);
    QFont font = p.font();
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(150, 162, 178));
    p.drawText(QRect(40, 420, 1520, 60), Qt::AlignCenter, title);
    // Painting ends here, so that no painter is active on the image while it is saved.
    p.end();
    return ImageFile::save(image, path, "PNG");
}

// A site plan: buildings between roads and paths, each labelled, on a lawn. Laid on the GIS
// map, it shows the buildings that the offline outline has not got.
bool drawSitePlan(const QString& path)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(38, 58, 46));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Roads: a ring and a cross street.
    p.setPen(QPen(QColor(120, 124, 130), 36, Qt::SolidLine, Qt::FlatCap));
    // No brush is set yet, so this draws just the outline and the lawn stays visible inside. The
    // pen is 36 wide and reaches 18 pixels to either side of the line.
    p.drawRect(60, 60, 1480, 880);
    p.drawLine(800, 60, 800, 940);
    p.drawLine(60, 500, 1540, 500);
    struct Building
    {
        QRect rect;
        const char* name;
    };
    // Picture pixels as x, y, width, height. The rectangles keep clear of the cross streets, which
    // cover 782 to 818 across and 482 to 518 down: Headquarters ends at x 660, Building B starts
    // at 940.
    const Building buildings[] = {
        {{140, 130, 520, 280}, "Headquarters"}, {{940, 130, 220, 280}, "Building B"},
        {{1220, 130, 240, 160}, "Building C"},  {{140, 580, 280, 300}, "Building D"},
        {{480, 580, 240, 140}, "Canteen"},      {{940, 580, 520, 300}, "Warehouse"},
    };
    QFont font = p.font();
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    for (const Building& b : buildings) {
        // Text takes its colour from the pen too, so the outline pen has to be set again for each
        // building.
        p.setPen(QPen(QColor(150, 162, 178), 6));
        p.setBrush(QColor(78, 89, 105));
        p.drawRect(b.rect);
        p.setPen(QColor(230, 237, 243));
        p.drawText(b.rect, Qt::AlignCenter, QString::fromLatin1(b.name));
    }
    p.end();
    return ImageFile::save(image, path, "PNG");
}

// The corners of a plan laid widthMetres wide (its height in the picture's proportions)
// around centre, turned degrees anticlockwise.
EMapPlanPlacement placedAround(const QPointF& centre, double widthMetres, double heightMetres,
                               double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const double metresPerLat = 110574.0;
    // A degree of longitude shrinks with the cosine of the latitude, which is centre's y. At
    // 23.117 degrees it is about 102,380 metres, against 110,574 for a degree of latitude.
    const double metresPerLng = 111320.0 * std::cos(centre.y() * M_PI / 180.0);
    // Turns an offset in metres first and converts it to degrees afterwards. The other way round
    // the plan would be skewed, because the two kinds of degree differ in length.
    const auto at = [&](double east, double north) {
        const double x = east * std::cos(a) - north * std::sin(a);
        const double y = east * std::sin(a) + north * std::cos(a);
        return centre + QPointF(x / metresPerLng, y / metresPerLat);
    };
    const double w = widthMetres / 2;
    const double h = heightMetres / 2;
    // Top left, top right and bottom left, in that order; the three corners settle size and turn.
    // For 1400 by 875 metres the offsets are 700 east or west and 437.5 north or south.
    return EMapPlanPlacement::fromCorners(at(-w, h), at(w, h), at(-w, -h));
}

// Builds a picture map's record and hangs its node below parent; a null parent is passed for a map
// at the top. The result is null when the tree does not take the node, so a caller that goes on to
// use the map depends on that.
EMapTreeNode* addMap(EMapTree* tree, EMapTreeNode* parent, const QString& name,
                     const QString& picture, double x = 0, double y = 0)
{
    __tagPzEMapInfo info{};
    info.nMapType = PZ_EMAP_CUSTOMIZED;
    Pz::setFieldText(info.szMapName, name);
    Pz::setFieldText(info.szImagePath, picture);
    // These two fields hold the map's place on its parent, in the parent's own units: Floor 1
    // passes scene offsets on Headquarters, the site plan passes longitude and latitude on Campus.
    Pz::setFieldBytes(info.szLongitude, Pz::positionText(x));
    Pz::setFieldBytes(info.szLatitude, Pz::positionText(y));
    EMapTreeNode* node = tree->createNode(info);
    return tree->addNewNodeTo(parent, node) ? node : nullptr;
}

// Places a channel on a map. x and y are offsets from the centre on a picture map, but longitude
// and latitude on a GIS map. One channel may be placed on several maps; each call makes a node of
// its own with the same channel id.
EMapTreeNode* addChannel(EMapTree* tree, EMapTreeNode* map, const ChannelRecord& channel, double x,
                         double y)
{
    __tagPzEMapItemParam item{};
    item.nItemType = PZ_EMAP_ITEM_CHANNEL;
    Pz::setFieldText(item.szChannelId, channel.id);
    Pz::setFieldText(item.szName, channel.name);
    Pz::setFieldBytes(item.szX, Pz::positionText(x));
    Pz::setFieldBytes(item.szY, Pz::positionText(y));
    EMapTreeNode* node = tree->createNode(item);
    tree->addNewNodeTo(map, node);
    return node;
}

} // namespace

QString SampleData::unreachableStreamUrl()
{
    return QStringLiteral("rtsp://192.0.2.10:554/cam-08");
}

bool SampleData::seedIfEmpty(EMapTree* tree)
{
    // A tree that is not open counts as success as well: nothing is written and the caller gets
    // true.
    if (!tree->isOpen() || !tree->rootNode()->childs(false).isEmpty())
        return true;

    const QDir dir(tree->pictureFolder());
    dir.mkpath(QStringLiteral("samples"));
    drawFloorPlan(dir.filePath(QStringLiteral("samples/headquarters.png")),
                  QStringLiteral("Headquarters"), 5);
    drawFloorPlan(dir.filePath(QStringLiteral("samples/floor-1.png")), QStringLiteral("Floor 1"),
                  3);

    // scripts/run leaves a sample clip next to the database. The last camera's address is on
    // a network reserved for documentation, which nothing answers: a camera that is down.
    const QString clip = dir.filePath(QStringLiteral("samples/sample-clip.mp4"));
    // QFileInfo reports size 0 for a file that does not exist, so a missing clip and an empty one
    // are treated alike.
    const bool haveClip = QFileInfo(clip).size() > 0;
    QVector<ChannelRecord> channels;
    for (int i = 1; i <= 8; ++i) {
        ChannelRecord c;
        // Padded to two digits: cam-01 to cam-08.
        c.id = QStringLiteral("cam-%1").arg(i, 2, 10, QLatin1Char('0'));
        c.name = QStringLiteral("Camera %1").arg(i);
        c.device = i <= 4 ? QStringLiteral("NVR East") : QStringLiteral("NVR West");
        c.group = QStringLiteral("Headquarters");
        // Camera 8 gets the dead address whether or not there is a clip. Without a clip the other
        // seven are given no stream address.
        if (i == 8)
            c.streamUrl = unreachableStreamUrl();
        else if (haveClip)
            c.streamUrl = clip;
        channels.append(c);
    }
    QString error;
    // The channels are stored before any map is built, so a failure here leaves the tree without
    // new nodes.
    if (!ChannelDirectory::replaceAll(channels, &error, tree->databasePath()))
        return false;

    // Relative picture paths are resolved next to the database.
    EMapTreeNode* hq = addMap(tree, nullptr, QStringLiteral("Headquarters"),
                              QStringLiteral("samples/headquarters.png"));
    addChannel(tree, hq, channels.at(0), -250, -120);
    addChannel(tree, hq, channels.at(1), 120, -120);
    addChannel(tree, hq, channels.at(2), 0, 60);
    EMapTreeNode* floor = addMap(tree, hq, QStringLiteral("Floor 1"),
                                 QStringLiteral("samples/floor-1.png"), 260, 120);
    // The floor shows where its two cameras look.
    floor->setData(EMapTreeNode::FieldsOfViewShownRole, true);
    // The channel is an index into the list, which starts at 0: 3 is Camera 4 and 4 is Camera 5.
    // The screenshot tour looks for these two by name on this map.
    const struct
    {
        int channel;
        double x, y, direction, angle, range;
    } floorCameras[] = {{3, -60, 0, 80, 70, 150}, {4, 80, 40, 215, 50, 120}};
    for (const auto& c : floorCameras) {
        EMapTreeNode* camera = addChannel(tree, floor, channels.at(c.channel), c.x, c.y);
        camera->setData(EMapTreeNode::FovDirectionRole, c.direction);
        camera->setData(EMapTreeNode::FovAngleRole, c.angle);
        camera->setData(EMapTreeNode::FovRangeRole, c.range);
    }

    __tagPzEMapInfo gis{};
    gis.nMapType = PZ_EMAP_GIS;
    Pz::setFieldText(gis.szMapName, QStringLiteral("Campus"));
    Pz::setFieldText(gis.szLongitude, QStringLiteral("113.275"));
    Pz::setFieldText(gis.szLatitude, QStringLiteral("23.117"));
    // Close enough that the placed site plan fills about half of the map's view.
    gis.nZoomLevel = 16;
    EMapTreeNode* campus = tree->createNode(gis);
    tree->addNewNodeTo(nullptr, campus);
    addChannel(tree, campus, channels.at(5), 113.2741, 23.1178);
    addChannel(tree, campus, channels.at(6), 113.2765, 23.1162);
    // The site plan lies on the campus, so that the offline map shows its buildings.
    drawSitePlan(dir.filePath(QStringLiteral("samples/site-plan.png")));
    EMapTreeNode* site = addMap(tree, campus, QStringLiteral("Site plan"),
                                QStringLiteral("samples/site-plan.png"), 113.275, 23.117);
    // Both the cameras and the placement need the node, and addMap gives null when the tree
    // refused it.
    if (site) {
        // At the headquarters' door and by the warehouse.
        addChannel(tree, site, channels.at(2), -400, -60);
        addChannel(tree, site, channels.at(7), 400, 50);
        // 1400 by 875 metres keeps the picture's 1600 by 1000 proportions, at 0.875 metres a
        // pixel. The centre is the point given to the node above.
        tree->setPlanPlacement(site, placedAround(QPointF(113.275, 23.117), 1400, 875, 12));
    }

    return tree->saveToDatabase();
}

// Unlike seedIfEmpty, this treats a closed tree or one with maps as a failure and gives the reason
// through error, which must not be null.
bool SampleData::seedScaleDemo(EMapTree* tree, int cameras, QString* error)
{
    if (!tree->isOpen()) {
        *error = tree->lastError();
        return false;
    }
    if (!tree->rootNode()->childs(false).isEmpty()) {
        *error = QStringLiteral("the database %1 already holds maps; give an empty one")
                     .arg(tree->databasePath());
        return false;
    }
    const QDir dir(tree->pictureFolder());
    dir.mkpath(QStringLiteral("samples"));
    const QString plan = QStringLiteral("samples/scale-plan.png");
    drawFloorPlan(dir.filePath(plan), QStringLiteral("%1 cameras").arg(cameras), 8);

    QVector<ChannelRecord> channels;
    channels.reserve(cameras);
    for (int i = 0; i < cameras; ++i) {
        ChannelRecord c;
        c.id = QStringLiteral("scale-%1").arg(i + 1);
        c.name = QStringLiteral("Camera %1").arg(i + 1);
        // Whole-number division fills the recorders in turn: i = 63 is still on NVR 1, i = 64
        // starts NVR 2. A site takes 4096 cameras, which makes 64 recorders.
        c.device = QStringLiteral("NVR %1").arg(i / 64 + 1);
        c.group = QStringLiteral("Site %1").arg(i / 4096 + 1);
        channels.append(c);
    }
    if (!ChannelDirectory::replaceAll(channels, error, tree->databasePath()))
        return false;

    // A square grid over the plan (1600 x 1000 around the scene's centre) and over a few
    // kilometres of city.
    const int side = qMax(1, int(std::ceil(std::sqrt(double(cameras)))));
    EMapTreeNode* floor =
        addMap(tree, nullptr, QStringLiteral("Scale plan (%1 cameras)").arg(cameras), plan);
    // The remainder is the column and the quotient the row. With a side of 32, camera index 33 is
    // in column 1, row 1, at -712.5, -431.25. The ranges start at the plan's outer wall.
    for (int i = 0; i < cameras; ++i)
        addChannel(tree, floor, channels.at(i), -760 + 1520.0 * (i % side) / side,
                   -460 + 920.0 * (i / side) / side);

    __tagPzEMapInfo gis{};
    gis.nMapType = PZ_EMAP_GIS;
    Pz::setFieldText(gis.szMapName, QStringLiteral("Scale city (%1 cameras)").arg(cameras));
    Pz::setFieldText(gis.szLongitude, QStringLiteral("113.26"));
    Pz::setFieldText(gis.szLatitude, QStringLiteral("23.13"));
    gis.nZoomLevel = 12;
    EMapTreeNode* city = tree->createNode(gis);
    tree->addNewNodeTo(nullptr, city);
    const double span = 0.08;
    // The same grid in degrees, 0.08 each way around the map's point. Each channel thus gets a
    // second node, with the same id as on the plan.
    for (int i = 0; i < cameras; ++i)
        addChannel(tree, city, channels.at(i), 113.26 - span / 2 + span * (i % side) / side,
                   23.13 - span / 2 + span * (i / side) / side);

    if (!tree->saveToDatabase()) {
        *error = tree->lastError();
        return false;
    }
    return true;
}

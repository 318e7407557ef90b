// The dialog that places a picture map on its GIS map by three control points: a point of the
// picture and the longitude and latitude where it lies, three times.
#pragma once

#include "znelectronicmappage_global.h"

#include <emapplanplacement.h>
#include <zndialog.h>

#include <QRectF>
#include <QSize>

class QLabel;
class QLineEdit;

class ZNEMAPPAGE_EXPORT GisPlanPointsDialog : public ZnDialog
{
    Q_OBJECT

public:
    // plan: the map's plan rectangle; pictureSize: its picture's pixels (points are given in
    // them; an invalid size gives them in plan units). The fields start at the picture's
    // top-left, top-right and bottom-left corners and, unless start is null, where it puts
    // them.
    GisPlanPointsDialog(const QRectF& plan, const QSize& pictureSize,
                        const EMapPlanPlacement& start, QWidget* parent = nullptr);

    // The placement entered; null until the dialog was accepted.
    EMapPlanPlacement placement() const { return _placement; }

    // The field of a point (0 to 2): 0 picture x, 1 picture y, 2 longitude, 3 latitude.
    QLineEdit* field(int point, int column) const { return _fields[point][column]; }

    // The text shown for a placement that cannot serve.
    static QString problemText(EMapPlanPlacement::Problem problem);

public slots:
    // Takes the fields: accepts with their placement, or stays open saying what is wrong.
    void accept() override;

private:
    QPointF _toScene(const QPointF& pixel) const;
    QPointF _toPixel(const QPointF& scene) const;

    QRectF _plan;
    QSizeF _pixels;
    EMapPlanPlacement _placement;
    QLineEdit* _fields[3][4] = {};
    QLabel* _problem = nullptr;
};

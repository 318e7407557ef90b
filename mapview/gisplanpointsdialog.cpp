// The dialog that places a picture map on its GIS map by three control points.
#include "gisplanpointsdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

// The plan's three control points are edited as a grid of text fields, one row per point, and
// become a placement when the operator accepts. The constructor fills the rows from three plan
// corners, converted to picture pixels by _toPixel(). accept() reads them back, converts the
// pixels to plan coordinates with _toScene() and leaves the fitting to EMapPlanPlacement. A
// failure is worded by problemText() and shown in a label while the dialog stays open. Both
// conversions divide by a side of _plan or _pixels, so the plan needs a width and height other
// than zero.
GisPlanPointsDialog::GisPlanPointsDialog(const QRectF& plan, const QSize& pictureSize,
                                         const EMapPlanPlacement& start, QWidget* parent)
    : ZnDialog(parent), _plan(plan),
      _pixels(pictureSize.isValid() && !pictureSize.isEmpty() ? QSizeF(pictureSize) : plan.size())
{
    setObjectName(QStringLiteral("planPointsDialog"));
    setTitleText(tr("Place plan by control points"));
    auto* layout = new QVBoxLayout;
    auto* intro = new QLabel(tr("Give three points of the picture, in its pixels from the "
                                "top-left corner, and the longitude and latitude of each on "
                                "the map. The points must not lie on a line."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* grid = new QGridLayout;
    const QString headers[] = {tr("Picture x"), tr("Picture y"), tr("Longitude"), tr("Latitude")};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(headers[c], this), 0, c + 1);
    // Both arrays keep the same corner order, because index p alone pairs a picture point with its
    // place on the map.
    const QPointF corners[] = {plan.topLeft(), plan.topRight(), plan.bottomLeft()};
    const QPointF geo[] = {start.topLeft(), start.topRight(), start.bottomLeft()};
    for (int p = 0; p < 3; ++p) {
        grid->addWidget(new QLabel(tr("Point %1").arg(p + 1), this), p + 1, 0);
        const QPointF pixel = _toPixel(corners[p]);
        const double values[] = {pixel.x(), pixel.y(), geo[p].x(), geo[p].y()};
        for (int c = 0; c < 4; ++c) {
            auto* edit = new QLineEdit(this);
            // Object names count from 1 and _fields from 0: the longitude of the first point is
            // planPoint1_3 and _fields[0][2].
            edit->setObjectName(QStringLiteral("planPoint%1_%2").arg(p + 1).arg(c + 1));
            // Without a start placement the longitude and latitude stay blank, and accept()
            // refuses them until they are filled in. Ten significant digits leave seven decimals
            // for a longitude such as 116.3912757, about a centimetre on the ground.
            if (!start.isNull() || c < 2)
                edit->setText(QLocale::c().toString(values[c], 'g', c < 2 ? 8 : 10));
            _fields[p][c] = edit;
            grid->addWidget(edit, p + 1, c + 1);
        }
    }
    layout->addLayout(grid);

    _problem = new QLabel(this);
    _problem->setObjectName(QStringLiteral("planPointsProblem"));
    _problem->setWordWrap(true);
    _problem->setStyleSheet(QStringLiteral("color: rgb(230, 80, 80);"));
    _problem->hide();
    layout->addWidget(_problem);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    for (QPushButton* button : {ok, cancel}) {
        button->setProperty("buttonType", QStringLiteral("typeNormalBtn"));
        buttons->addWidget(button);
    }
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &GisPlanPointsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &GisPlanPointsDialog::reject);
    layout->addLayout(buttons);
    setContentLayout(layout);
}

// The limits are spelled out in these texts but checked by EMapPlanPlacement, so the two must
// change together.
QString GisPlanPointsDialog::problemText(EMapPlanPlacement::Problem problem)
{
    switch (problem) {
    case EMapPlanPlacement::NotFinite:
        return tr("Enter a number in every field.");
    case EMapPlanPlacement::OutOfWorld:
        return tr("Longitudes lie from -180 to 180 and latitudes from -85 to 85, for the "
                  "points and for every corner of the plan.");
    case EMapPlanPlacement::Degenerate:
        return tr("The three points lie on a line or too close to one: choose points far "
                  "apart, not in a row, on the picture and on the map alike.");
    case EMapPlanPlacement::AbsurdScale:
        return tr("The plan would be smaller than half a metre or larger than 100 km on the "
                  "ground: check the points.");
    case EMapPlanPlacement::NoProblem:
        break;
    }
    return QString();
}

void GisPlanPointsDialog::accept()
{
    QPointF scene[3];
    QPointF geo[3];
    EMapPlanPlacement::Problem problem = EMapPlanPlacement::NoProblem;
    for (int p = 0; p < 3 && problem == EMapPlanPlacement::NoProblem; ++p) {
        double v[4];
        for (int c = 0; c < 4; ++c) {
            bool ok = false;
            // The C locale matches the one that filled the fields, so a decimal point is read
            // alike on every system.
            v[c] = QLocale::c().toDouble(_fields[p][c]->text().trimmed(), &ok);
            if (!ok) {
                problem = EMapPlanPlacement::NotFinite;
                break;
            }
        }
        scene[p] = _toScene(QPointF(v[0], v[1]));
        geo[p] = QPointF(v[2], v[3]);
    }
    EMapPlanPlacement placement;
    if (problem == EMapPlanPlacement::NoProblem)
        placement = EMapPlanPlacement::fromControlPoints(_plan, scene, geo, &problem);
    // The placement is also still null when a field could not be read, so this one test covers
    // both failures.
    if (placement.isNull()) {
        _problem->setText(problemText(problem));
        _problem->show();
        return;
    }
    // Stored only on success and before the dialog closes, so a refused attempt leaves placement()
    // null.
    _placement = placement;
    ZnDialog::accept();
}

QPointF GisPlanPointsDialog::_toScene(const QPointF& pixel) const
{
    // With a plan from x 100, 400 wide, and a picture of 800 pixels, pixel 600 gives 100 + 600 *
    // 400 / 800 = 400.
    return QPointF(_plan.left() + pixel.x() * _plan.width() / _pixels.width(),
                   _plan.top() + pixel.y() * _plan.height() / _pixels.height());
}

QPointF GisPlanPointsDialog::_toPixel(const QPointF& scene) const
{
    // The inverse of _toScene(): in the same example x 400 gives (400 - 100) * 800 / 400 = 600.
    return QPointF((scene.x() - _plan.left()) * _pixels.width() / _plan.width(),
                   (scene.y() - _plan.top()) * _pixels.height() / _plan.height());
}

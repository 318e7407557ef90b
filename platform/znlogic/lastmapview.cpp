// The map shown last on this workstation, read from and written to the user's settings.
#include "lastmapview.h"

#include "emaptreenode.h"
#include "paramsmgr.h"

#include <cmath>

namespace {

const QString Group = QStringLiteral("lastMap/");

QVariant stored(const char* key)
{
    return znParamsMgr()->value(Group + QLatin1String(key));
}

// A finite number within [low, high]; false for anything else, text included.
bool readNumber(const char* key, double low, double high, double* out)
{
    // On failure out is left untouched, so the caller's initial value stands.
    bool ok = false;
    const double value = stored(key).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool readInt(const char* key, int low, int high, int* out)
{
    bool ok = false;
    // Parsing the text refuses a fraction: "7.5" fails here, whereas converting a stored double
    // straight to int would round it.
    const int value = stored(key).toString().trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

} // namespace

LastMapView LastMapView::load()
{
    LastMapView view;
    int kind = 0;
    // The check relies on the map kinds being consecutive, 2 to 4. Any other kind returns before
    // the GUID is read.
    if (!readInt("kind", EMapTreeNode::KindCustomizedMap, EMapTreeNode::KindHotRegion, &kind))
        return view;
    view.guid = stored("guid").toString().trimmed();
    if (view.guid.isEmpty())
        return view;
    // Set only once the GUID is known to be there, so a rejected entry keeps kind 0 as well.
    view.kind = kind;

    // A picture's scene stretches over its plan, which has no bound of its own: the page
    // checks the centre against the plan shown.
    constexpr double Far = 1e9;
    double x = 0;
    double y = 0;
    bool ok = false;
    if (kind == EMapTreeNode::KindGisMap) {
        ok = readInt("zoom", 1, 19, &view.zoom) && readNumber("centerX", -180, 180, &x) &&
             readNumber("centerY", -85, 85, &y);
    } else {
        // Compared as text so that a missing or odd value drops the view instead of passing for
        // false.
        const QString fitted = stored("fitted").toString();
        ok = readInt("zoom", 0, 10, &view.zoom) && readNumber("scale", 0.001, 7.45, &view.scale) &&
             (fitted == QLatin1String("true") || fitted == QLatin1String("false")) &&
             readNumber("centerX", -Far, Far, &x) && readNumber("centerY", -Far, Far, &y);
        view.fitted = fitted == QLatin1String("true");
    }
    // The reads stop at the first failure, but values read before it stay in view: zoom 12 with
    // centerX 200 leaves zoom at 12 and hasView false. Callers must therefore test hasView before
    // using them.
    view.hasView = ok;
    view.center = ok ? QPointF(x, y) : QPointF();
    return view;
}

void LastMapView::save() const
{
    ParamsMgr* params = znParamsMgr();
    params->setValue(Group + QLatin1String("guid"), guid);
    params->setValue(Group + QLatin1String("kind"), kind);
    const char* const viewKeys[] = {"zoom", "scale", "fitted", "centerX", "centerY"};
    // The old view keys are removed, or the next load would pair the previous map's zoom and
    // centre with this GUID.
    if (!hasView) {
        for (const char* key : viewKeys)
            params->remove(Group + QLatin1String(key));
        return;
    }
    params->setValue(Group + QLatin1String("zoom"), zoom);
    if (kind == EMapTreeNode::KindGisMap) {
        // A picture map saved earlier may have left these two keys; load does not read them for a
        // GIS map.
        params->remove(Group + QLatin1String("scale"));
        params->remove(Group + QLatin1String("fitted"));
    } else {
        params->setValue(Group + QLatin1String("scale"), scale);
        params->setValue(Group + QLatin1String("fitted"), fitted);
    }
    params->setValue(Group + QLatin1String("centerX"), center.x());
    params->setValue(Group + QLatin1String("centerY"), center.y());
}

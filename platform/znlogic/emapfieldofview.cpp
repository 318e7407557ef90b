// Limits of a camera's field of view and the clamping of values read from outside.
#include "emapfieldofview.h"

#include <algorithm>
#include <cmath>

bool EMapFieldOfView::isDirection(double value)
{
    return std::isfinite(value) && value >= 0 && value < 360;
}

bool EMapFieldOfView::isAngle(double value)
{
    return std::isfinite(value) && value >= MinAngle && value <= MaxAngle;
}

bool EMapFieldOfView::isRange(double value)
{
    return std::isfinite(value) && value >= MinRange && value <= MaxRange;
}

double EMapFieldOfView::normalisedDirection(double degrees)
{
    if (!std::isfinite(degrees))
        return DefaultDirection;
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360;
    // fmod of a tiny negative value rounds up to 360 itself.
    return d >= 360 ? 0 : d;
}

EMapFieldOfView EMapFieldOfView::clamped(double direction, double angle, double range)
{
    EMapFieldOfView fov;
    fov.direction = normalisedDirection(direction);
    fov.angle = std::isfinite(angle) ? std::clamp(angle, MinAngle, MaxAngle) : DefaultAngle;
    fov.range = std::isfinite(range) ? std::clamp(range, MinRange, MaxRange) : DefaultRange;
    return fov;
}

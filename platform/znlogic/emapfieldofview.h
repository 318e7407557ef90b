// A camera's field of view on a map: direction, opening angle and range, and the limits that
// every way in (the property form, a database row, an imported file) keeps.
#pragma once

#include "znlogic_global.h"

#include <QMetaType>

// Directions are in degrees clockwise from up on a picture (north on a GIS map). The range is
// in scene units on a picture map and in metres on a GIS map.
struct ZNLOGIC_EXPORT EMapFieldOfView
{
    static constexpr double MinAngle = 1;
    static constexpr double MaxAngle = 360;
    static constexpr double MinRange = 1;
    static constexpr double MaxRange = 100000;
    static constexpr double DefaultDirection = 0;
    static constexpr double DefaultAngle = 60;
    static constexpr double DefaultRange = 100;

    double direction = DefaultDirection;
    double angle = DefaultAngle;
    double range = DefaultRange;

    bool operator==(const EMapFieldOfView& other) const
    {
        return direction == other.direction && angle == other.angle && range == other.range;
    }
    bool operator!=(const EMapFieldOfView& other) const { return !(*this == other); }

    // Whether each value is finite and within its limits (a direction from 0 to below 360).
    static bool isDirection(double value);
    static bool isAngle(double value);
    static bool isRange(double value);
    bool isValid() const { return isDirection(direction) && isAngle(angle) && isRange(range); }

    // Values read from a file or another program's rows made usable: a value that is not a
    // number takes its default, a direction turns into 0..360, angle and range are clamped
    // to their limits.
    static EMapFieldOfView clamped(double direction, double angle, double range);
    // The direction turned into 0..360 (any finite value).
    static double normalisedDirection(double degrees);
};

Q_DECLARE_METATYPE(EMapFieldOfView)

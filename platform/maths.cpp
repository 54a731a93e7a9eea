// Sine and cosine in degrees. The angle is not reduced to a range first, so
// large angles keep exactly the rounding of the plain product.
#include <cmath>

#include "platform/platform.h"

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
}

double SinDeg(double degrees) { return std::sin(degrees * kRadiansPerDegree); }

double CosDeg(double degrees) { return std::cos(degrees * kRadiansPerDegree); }

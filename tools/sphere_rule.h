// The rule that makes the sphere's 360 vertices: a UV sphere of radius 39.75
// on rings i = 0 (north pole) to 6 (south pole) and segments k = 0 to 12 (the
// seam), sent as 120 triangles, caps first, then four bands from the south.
// Each value is evaluated in double precision (degrees times pi / 180),
// rounded to six decimal places and stored as the float nearest that decimal.
// tools/make_sphere_table.cpp writes the model's table from it; the model
// tests check the stream the model sends against it.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sphere_rule {

inline constexpr double kRadius = 39.75;
inline constexpr double kPi = 3.14159265358979323846;

// Point (ring i, segment k) of the grid.
struct GridPoint {
  int i, k;
  bool operator==(const GridPoint&) const = default;
};

// A vertex's eight values in the order sent (s, t, normal, position), in
// double precision before rounding.
using Exact = std::array<double, 8>;

inline Exact ExactValues(GridPoint p) {
  double d[3];
  if (p.i == 0 || p.i == 6) {
    d[0] = 0.0; d[1] = p.i == 0 ? 1.0 : -1.0; d[2] = 0.0;  // the poles are exact
  } else {
    const int segment = p.k == 12 ? 0 : p.k;                // the seam repeats segment 0
    const double phi = (90.0 - 30.0 * p.i) * kPi / 180.0;   // latitude
    const double lambda = 30.0 * segment * kPi / 180.0;     // longitude, from +x toward +z
    d[0] = std::cos(phi) * std::cos(lambda);
    d[1] = std::sin(phi);
    d[2] = std::cos(phi) * std::sin(lambda);
  }
  return {p.k / 12.0, p.i / 6.0, d[0], d[1], d[2], kRadius * d[0], kRadius * d[1], kRadius * d[2]};
}

// A value rounded to six decimal places, as text; a tiny negative value keeps
// its sign ("-0.000000").
inline std::string SixPlaces(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// The float that stores a value: the one nearest its six-place decimal.
inline float Stored(double value) { return std::strtof(SixPlaces(value).c_str(), nullptr); }

inline std::array<float, 8> StoredValues(GridPoint p) {
  const Exact exact = ExactValues(p);
  std::array<float, 8> stored;
  for (std::size_t c = 0; c < exact.size(); ++c) stored[c] = Stored(exact[c]);
  return stored;
}

// The 360 points in the order sent.
inline std::vector<GridPoint> Order() {
  std::vector<GridPoint> order;
  // Caps: for each segment the south triangle, then the north one.
  for (int k = 0; k < 12; ++k)
    order.insert(order.end(), {{6, k}, {5, k}, {5, k + 1}, {0, k}, {1, k + 1}, {1, k}});
  // Bands from south to north, each quad split along a checkerboard diagonal.
  for (int b = 0; b < 4; ++b) {
    const int l = 5 - b, u = 4 - b;  // the band's lower and upper rings
    for (int k = 0; k < 12; ++k) {
      if ((k + b) % 2 == 0)  // diagonal (l, k) to (u, k + 1)
        order.insert(order.end(), {{l, k}, {u, k}, {u, k + 1}, {l, k}, {u, k + 1}, {l, k + 1}});
      else                   // diagonal (u, k) to (l, k + 1)
        order.insert(order.end(), {{l, k}, {u, k}, {l, k + 1}, {u, k}, {u, k + 1}, {l, k + 1}});
    }
  }
  return order;
}

}  // namespace sphere_rule

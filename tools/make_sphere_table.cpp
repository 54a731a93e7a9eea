// make_sphere_table: writes the sphere's 360 vertices, as models/Test2.cpp
// includes them, to standard output. Each value is the six-place decimal of
// the sphere's rule written as a float literal, which the compiler turns into
// the float nearest that decimal, negative zero included. To make the table
// again:  build/tools/make_sphere_table > models/Test2_vertices.inc
// (the test sphere_table_current fails while the two differ).
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sphere_rule.h"

namespace {

// "0.250000" -> "0.25f", "-0.000000" -> "-0.0f": the decimal without its
// trailing zeros, as a float literal.
std::string Literal(const std::string& six_places) {
  std::string text = six_places;
  while (text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text + "f";
}

}  // namespace

int main() {
  std::printf(
      "    // The sphere's 360 vertices in the order sent: s, t, normal, position;\n"
      "    // after each, its grid point (ring, segment). Written by\n"
      "    // tools/make_sphere_table.cpp: make it again with that tool, do not edit.\n");
  const auto order = sphere_rule::Order();
  for (std::size_t n = 0; n < order.size(); ++n) {
    const sphere_rule::GridPoint p = order[n];
    if (n % 6 == 0) {
      if (n < 72)
        std::printf("    // caps at segment %zu: south, north\n", n / 6);
      else
        std::printf("    // band %zu, quad %zu\n", (n - 72) / 72, (n - 72) / 6 % 12);
    }
    const sphere_rule::Exact exact = sphere_rule::ExactValues(p);
    std::string row;
    for (std::size_t c = 0; c < exact.size(); ++c) {
      const std::string literal = Literal(sphere_rule::SixPlaces(exact[c]));
      // The literal must name exactly the stored float, its sign included.
      const float read = std::strtof(literal.c_str(), nullptr);
      if (std::bit_cast<std::uint32_t>(read) != std::bit_cast<std::uint32_t>(sphere_rule::Stored(exact[c]))) {
        std::fprintf(stderr, "make_sphere_table: %s does not give the stored float\n", literal.c_str());
        return 1;
      }
      row += (c ? ", " : "") + literal;
    }
    std::printf("    {%s},  // %zu: (%d, %d)\n", row.c_str(), n, p.i, p.k);
  }
  return 0;
}

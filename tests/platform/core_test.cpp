// The ordered list and the degree-based sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/platform.h"

namespace {

struct Tagged : Object {
  Tagged(int tag, int* destroyed) : tag(tag), destroyed(destroyed) {}
  ~Tagged() override { ++*destroyed; }
  int tag;
  int* destroyed;
};

struct Other : Object {};

std::vector<Object*> Visit(const TList& list) {
  std::vector<Object*> seen;
  for (TListEnum e = list.ObjectEnumerator(); e.HasNext();) seen.push_back(e.NextObject());
  return seen;
}

TEST(TList, EmptyListHasNothingToVisit) {
  TList list;
  EXPECT_FALSE(list.ObjectEnumerator().HasNext());
  EXPECT_EQ(list.Count(), 0u);
}

TEST(TList, VisitsEveryElementInInsertionOrderAndOwnsThem) {
  int destroyed = 0;
  {
    TList list;
    std::vector<Object*> added;
    for (int i = 0; i < 5; ++i) {
      Object* o = (i == 2) ? static_cast<Object*>(new Other) : new Tagged(i, &destroyed);
      added.push_back(o);
      list.AddLast(o);
    }
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(Visit(list), added);
    EXPECT_EQ(Visit(list), added);  // a second traversal starts again at the front
    EXPECT_EQ(dynamic_cast<Tagged*>(added[2]), nullptr);
    EXPECT_EQ(dynamic_cast<Tagged*>(added[3])->tag, 3);

    // Two traversals at once keep their own places.
    TListEnum a = list.ObjectEnumerator(), b = list.ObjectEnumerator();
    a.NextObject();
    a.NextObject();
    EXPECT_EQ(b.NextObject(), added[0]);
    EXPECT_EQ(a.NextObject(), added[2]);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 4);
}

TEST(Degrees, SineAndCosineOfTheUnreducedProduct) {
  constexpr double k = 0.017453292519943295;
  EXPECT_EQ(SinDeg(0), 0.0);
  EXPECT_EQ(CosDeg(0), 1.0);
  EXPECT_EQ(SinDeg(90), 1.0);
  EXPECT_NEAR(SinDeg(30), 0.5, 1e-15);
  EXPECT_NEAR(CosDeg(180), -1.0, 1e-15);
  EXPECT_NEAR(SinDeg(-90), -1.0, 1e-15);
  // 3600 degrees is not reduced to 0 first: the rounding of 3600 * k shows.
  EXPECT_EQ(SinDeg(3600), std::sin(3600 * k));
  EXPECT_NE(SinDeg(3600), 0.0);
  EXPECT_EQ(CosDeg(3600), std::cos(3600 * k));
  EXPECT_EQ(SinDeg(123456.5), std::sin(123456.5 * k));
  // The box height the scene derives from phase 0.5, narrowed to a float.
  EXPECT_EQ(static_cast<float>(-120 + 80 * SinDeg(0.5f)), -119.3018798828125f);
}

}  // namespace

// The held-key logic as GLFW's events drive it, and the display operations
// called with no display open.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "platform/display_internal.h"
#include "platform/platform.h"

namespace {

using platform::KeyState;

TEST(KeyState, FollowsPressAndReleaseButNotRepeat) {
  struct Step {
    int action;
    bool held_after;
  };
  // One KeyState runs through all the steps, so each expected value depends on those before it:
  // the repeat at step 2 reads as held only because step 1 pressed the key, while the one at step
  // 5 follows a release.
  const Step steps[] = {
      {GLFW_REPEAT, false},  // a repeat never starts a hold
      {GLFW_PRESS, true},    {GLFW_REPEAT, true}, {GLFW_PRESS, true},
      {GLFW_RELEASE, false}, {GLFW_REPEAT, false}, {GLFW_RELEASE, false},
      {GLFW_PRESS, true},
  };
  KeyState keys;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    keys.OnKey(GLFW_KEY_ESCAPE, steps[i].action);
    EXPECT_EQ(keys.Held(GLFW_KEY_ESCAPE), steps[i].held_after) << "after step " << i;
  }
  EXPECT_FALSE(keys.Held(GLFW_KEY_A)) << "keys are held one by one";
}

TEST(KeyState, FocusChangeClearsEveryKey) {
  KeyState keys;
  // GLFW_KEY_LAST is the highest key code GLFW defines, so the clear is checked up to the top of
  // the range.
  for (int key : {GLFW_KEY_ESCAPE, GLFW_KEY_A, GLFW_KEY_SPACE, GLFW_KEY_LAST})
    keys.OnKey(key, GLFW_PRESS);
  keys.Clear();
  for (int key : {GLFW_KEY_ESCAPE, GLFW_KEY_A, GLFW_KEY_SPACE, GLFW_KEY_LAST})
    EXPECT_FALSE(keys.Held(key)) << key;
  keys.OnKey(GLFW_KEY_ESCAPE, GLFW_REPEAT);  // the repeat of a key held across the switch
  EXPECT_FALSE(keys.Held(GLFW_KEY_ESCAPE));
}

TEST(KeyState, IgnoresCodesOutsideGlfwsRange) {
  KeyState keys;
  // GLFW_KEY_UNKNOWN is -1, which tries the range from below; kKeys tries it from above.
  keys.OnKey(GLFW_KEY_UNKNOWN, GLFW_PRESS);
  keys.OnKey(KeyState::kKeys, GLFW_PRESS);
  EXPECT_FALSE(keys.Held(GLFW_KEY_UNKNOWN));
  EXPECT_FALSE(keys.Held(KeyState::kKeys));
}

TEST(KeyState, EscapeMapsToGlfwsEscape) {
  EXPECT_EQ(platform::GlfwKeyFor(KEY_ESCAPE), GLFW_KEY_ESCAPE);
  // GLFW numbers letter keys by their upper-case ASCII codes, so 'A' is 65 on both sides.
  EXPECT_EQ(platform::GlfwKeyFor('A'), GLFW_KEY_A);
}

TEST(NoDisplay, KeyDownFlipAndEndGraphicsAreHarmless) {
  EXPECT_EQ(KeyDown(KEY_ESCAPE), 0);
  Flip(-1);
  EndGraphics();
  // A repeated end must also return normally.
  EndGraphics();
  EXPECT_EQ(KeyDown(KEY_ESCAPE), 0);
}

}  // namespace

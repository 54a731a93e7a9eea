// A texture file that cannot be loaded ends start-up with the real fatal error,
// after the field is built and the textures before it are made.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/program_internal.h"
#include "scene/cubefield2.h"
#include "tests/glrecord/glrecord.h"
#include "tests/standins/standins.h"

namespace {

// Runs as an end handler: what start-up had done when the error came.
void ReportState() {
  const auto& calls = glrecord::Calls();
  int key_polls = 0;
  for (const auto& c : calls) key_polls += c.name == "KeyDown";
  std::fprintf(stderr, "boxes %zu, tid1 %d, tid2 %d, key polls %d, last %s\n",
               list1 ? list1->Count() : 0, tid1, tid2, key_polls,
               calls.empty() ? "-" : calls.back().name.c_str());
}

// The module body, with the texture file `name` failing to load.
void StartWithout(const char* name) {
  standins::Reset();
  standins::RecordTo(glrecord::Record);
  standins::FailToLoad(name);
  platform::AtEnd(ReportState);
  cubefield2();
}

TEST(SceneFatalDeathTest, MissingSphereTextureEndsStartUpAfterTheFieldAndTheBoxTexture) {
  EXPECT_EXIT(StartWithout("texture2.png"), ::testing::ExitedWithCode(1),
              "Attempt to access field or method of Null object\n"
              "(.|\n)*boxes 814, tid1 7, tid2 0, key polls 0, last GLTexFromPixmap\n");
}

TEST(SceneFatalDeathTest, MissingBoxTextureEndsStartUpBeforeEitherTexture) {
  EXPECT_EXIT(StartWithout("texture.png"), ::testing::ExitedWithCode(1),
              "Attempt to access field or method of Null object\n"
              "(.|\n)*boxes 814, tid1 0, tid2 0, key polls 0, last GLTexFromPixmap\n");
}

}  // namespace

// The sound engine as the shell connects it: the default song's voices are built at start-up
// and released with the window.

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "sound/drum_voice.h"
#include "sound/melody_voice.h"

namespace {

TEST(SoundWiring, StartUpBuildsEveryVoiceAndShutDownReleasesThem) {
  ASSERT_EQ(StartMurvane(), 1);
  for (int t = 0; t < 8; ++t)
    EXPECT_NE(MelodyBufferFor(t, 36), nullptr) << t;
  for (int d = 0; d < 8; ++d)
    EXPECT_NE(drum_voices[d].buffer, nullptr) << d;
  CloseMurvane();
  EXPECT_EQ(MelodyBufferFor(0, 36), nullptr);
  EXPECT_EQ(drum_voices[0].buffer, nullptr);
}

}  // namespace

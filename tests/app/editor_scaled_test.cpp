// On a high-density screen the editor canvas really is scaled, so the editor's tests in this
// program check presses and the picture at two device px to every px.

#include <QWidget>

#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "tests/app/app_fixture.h"

namespace {

using ScaledScreen = ShellTest;

TEST_F(ScaledScreen, TheCanvasHasTwoDevicePxToEveryPx) {
  EXPECT_EQ(FrameCanvas(main_window)->devicePixelRatioF(), 2.0);
  EXPECT_EQ(FrameCanvas(main_window)->size(), QSize(700, 432));
}

}  // namespace

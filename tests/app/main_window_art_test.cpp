// The main window carries the program's icon, and the editor canvas its cursor.

#include <QCursor>
#include <QIcon>
#include <QWidget>

#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "resources/art.h"
#include "tests/app/app_fixture.h"

namespace {

using MainWindowArt = ShellTest;

TEST_F(MainWindowArt, WindowHasTheIconAndTheCanvasTheCursor) {
  ASSERT_NE(main_window, nullptr);
  const QIcon icon = main_window->windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QImage shown = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, QImage(ART_ICON).convertToFormat(QImage::Format_RGB32));

  const QCursor cursor = FrameCanvas(main_window)->cursor();
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(CURSOR_HOT_X, CURSOR_HOT_Y));
  const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(picture.size(), QSize(32, 32));
  // Transparent where the mask is black, opaque at the tip.
  const QImage mask(ART_CURSOR_MASK);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      EXPECT_EQ(qAlpha(picture.pixel(x, y)) > 0, qGray(mask.pixel(x, y)) > 128) << x << "," << y;
}

}  // namespace

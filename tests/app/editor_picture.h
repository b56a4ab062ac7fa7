#pragma once
// The editor's picture as the shell shows it, against the same song and view drawn afresh:
// for tests of every path that changes what the editor shows.

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <sstream>
#include <string>

#include "app/screens/windows.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/surface.h"
#include "tests/view/snapshot.h"
#include "view/bitmaps.h"
#include "view/redraw.h"

namespace editor_picture {

// The song and view drawn into a new buffer; the shell's back buffer is left as it is.
inline Picture FreshRedraw() {
  Surface* const shown = back_buffer;
  back_buffer = CreateSurface(VIEW_WIDTH, VIEW_HEIGHT);
  RedrawEditor();
  const Picture fresh = Snapshot();
  DeleteSurface(back_buffer);
  back_buffer = shown;
  return fresh;
}

// What the main window has painted of its canvas, read from the window's own painted contents
// (not a new paint of the canvas), once the pending paints have run. One px per px: where a
// screen has more device px per px, the top left one of each block.
inline Picture PaintedCanvas() {
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
  QWidget* canvas = FrameCanvas(main_window);
  QWidget* window = canvas->window();
  const QPoint at = canvas->mapTo(window, QPoint(0, 0));
  const QPixmap grabbed =
      window->screen()->grabWindow(window->winId(), at.x(), at.y(), VIEW_WIDTH, VIEW_HEIGHT);
  const QImage image = grabbed.toImage();
  const int scale = qMax(1, qRound(grabbed.devicePixelRatio()));
  Picture p(VIEW_WIDTH * VIEW_HEIGHT, 0xFF000000u);  // no colour a px can have
  for (int y = 0; y < VIEW_HEIGHT && y * scale < image.height(); ++y)
    for (int x = 0; x < VIEW_WIDTH && x * scale < image.width(); ++x)
      p[y * VIEW_WIDTH + x] = image.pixel(x * scale, y * scale) & 0xFFFFFF;
  return p;
}

// "" when equal; otherwise how many px differ and the first of them.
inline std::string Difference(const Picture& got, const Picture& want) {
  int count = 0, first = -1;
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i] && count++ == 0) first = int(i);
  if (!count) return "";
  std::ostringstream o;
  o << count << " px differ, the first at (" << first % VIEW_WIDTH << ", " << first / VIEW_WIDTH
    << "): " << std::hex << got[first] << " instead of " << want[first];
  return o.str();
}

}  // namespace editor_picture

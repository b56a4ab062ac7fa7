// After "Go!" of a range edit and "Ok!" of the song settings the editor shows the song as it
// now is: the back buffer, and what the window has painted of it, equal the same song and view
// drawn afresh into a buffer of their own. A missing redraw would leave deleted notes on screen,
// hide copied ones, and keep the old grid columns and loop markers.

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <sstream>
#include <string>

#include "platform/ui/frame_window.h"
#include "platform/ui/surface.h"
#include "resources/templates.h"
#include "tests/app/dialog_fixture.h"
#include "tests/view/snapshot.h"
#include "view/bitmaps.h"
#include "view/redraw.h"

namespace {

// The song and view drawn into a new buffer; the shell's back buffer is left as it is.
Picture FreshRedraw() {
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
Picture PaintedCanvas() {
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
std::string Difference(const Picture& got, const Picture& want) {
  int count = 0, first = -1;
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i] && count++ == 0) first = int(i);
  if (!count) return "";
  std::ostringstream o;
  o << count << " px differ, the first at (" << first % VIEW_WIDTH << ", " << first / VIEW_WIDTH
    << "): " << std::hex << got[first] << " instead of " << want[first];
  return o.str();
}

// Track 0 (the edited one) and track 1 hold notes with their own pans and volumes in the first
// two measures of the default grid (16 steps a measure), all of them in view.
void PlaceSongInView() {
  const struct {
    int track, pos, key, pan, volume;
  } notes[] = {
      {0, 0, 40, 2, 60},   {0, 5, 42, 10, 240}, {0, 12, 35, 6, 120},
      {0, 17, 44, 4, 180}, {1, 3, 30, 8, 90},   {1, 20, 33, 1, 30},
  };
  for (const auto& n : notes) {
    the_song.current_track = int8_t(n.track);
    ASSERT_EQ(the_song.PlaceNote(n.pos, n.key), 1);
    ASSERT_EQ(the_song.SetPanEvent(n.pos, n.pan), 1);
    ASSERT_EQ(the_song.SetVolumeEvent(n.pos, n.volume), 1);
  }
  the_song.current_track = 0;
}

using DialogRedraw = DialogTest;

TEST_F(DialogRedraw, AfterEachEditTheEditorShowsTheResultingSong) {
  const struct {
    const char* what;
    int command;
    Fields typed;
    bool subtract;  // the shifts' "-" instead of "+"
    int grid_row;   // the settings' grid list, -1 to leave it
  } cases[] = {
      {"delete of the edited track",
       CMD_RANGE_DELETE,
       {{DELETE_FROM_ID, "0"}, {DELETE_TO_ID, "1"}},
       false,
       -1},
      {"delete of another track",
       CMD_RANGE_DELETE,
       {{DELETE_TRACK_ID, "1"}, {DELETE_FROM_ID, "1"}, {DELETE_TO_ID, "2"}},
       false,
       -1},
      {"copy within the edited track",
       CMD_RANGE_COPY,
       {{COPY_TO_MEASURE_ID, "1"}, {COPY_DEST_MEASURE_ID, "1"}, {COPY_REPEAT_ID, "1"}},
       false,
       -1},
      {"copy onto another track",
       CMD_RANGE_COPY,
       {{COPY_DEST_TRACK_ID, "1"},
        {COPY_TO_MEASURE_ID, "1"},
        {COPY_DEST_STEP_ID, "8"},
        {COPY_REPEAT_ID, "2"}},
       false,
       -1},
      {"pan shift",
       CMD_RANGE_PAN,
       {{SHIFT_FROM_ID, "0"}, {SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "3"}},
       false,
       -1},
      {"transposition down",
       CMD_RANGE_TRANSPOSE,
       {{SHIFT_FROM_ID, "0"}, {SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "5"}},
       true,
       -1},
      {"transposition of another track",
       CMD_RANGE_TRANSPOSE,
       {{SHIFT_TRACK_ID, "1"}, {SHIFT_FROM_ID, "0"}, {SHIFT_TO_ID, "2"}, {SHIFT_AMOUNT_ID, "7"}},
       false,
       -1},
      {"volume shift",
       CMD_RANGE_VOLUME,
       {{SHIFT_FROM_ID, "0"}, {SHIFT_TO_ID, "1"}, {SHIFT_AMOUNT_ID, "100"}},
       true,
       -1},
      {"settings: grid and loop",
       CMD_SONG_SETTINGS,
       {{SETTINGS_LOOP_START_ID, "1"}, {SETTINGS_LOOP_END_ID, "2"}},
       false,
       2},  // "３拍：４分割"
      {"settings: loop only",
       CMD_SONG_SETTINGS,
       {{SETTINGS_LOOP_START_ID, "2"}, {SETTINGS_LOOP_END_ID, "3"}},
       false,
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer({{1, ""}});
    MainWindowCommand(CMD_NEW);
    PlaceSongInView();
    RedrawEditingArea();
    const Picture before = Snapshot();
    ASSERT_EQ(Difference(PaintedCanvas(), before), "");
    asked.clear();

    auto expect_fresh_picture = [&](const char* when) {
      const Picture fresh = FreshRedraw();
      EXPECT_NE(Difference(fresh, before), "") << when << ": the edit changes nothing in view";
      EXPECT_EQ(Difference(Snapshot(), fresh), "") << when << ": the back buffer";
      EXPECT_EQ(Difference(PaintedCanvas(), fresh), "") << when << ": the painted canvas";
    };
    InDialog(c.command, [&](WindowHandle dlg) {
      // Opening disables the canvas, which repaints it: that paint runs first, so a paint
      // after "Go!" can only come from the edit.
      EXPECT_EQ(Difference(PaintedCanvas(), before), "") << "the opened dialog";
      if (c.subtract) Press(dlg, SHIFT_SUBTRACT_ID);
      if (c.grid_row >= 0) ClickListRow(dlg, SETTINGS_GRID_LIST_ID, c.grid_row);
      TypeAll(dlg, c.typed);
      Press(dlg, ID_OK);
      // The range edits stay open after "Go!": the picture is already the new one.
      if (ActiveModalDialog() == dlg) {
        expect_fresh_picture("with the dialog open");
        Press(dlg, ID_CANCEL);
      }
    });
    EXPECT_FALSE(left_open);
    for (const std::string& m : TakeMessages())
      EXPECT_EQ(m.rfind("通知|", 0), 0u) << "refused: " << m;
    expect_fresh_picture("after the dialog closed");
  }
}

}  // namespace

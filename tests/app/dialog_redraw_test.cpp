// After "Go!" of a range edit and "Ok!" of the song settings the editor shows the song as it
// now is: the back buffer, and what the window has painted of it, equal the same song and view
// drawn afresh into a buffer of their own. A missing redraw would leave deleted notes on screen,
// hide copied ones, and keep the old grid columns and loop markers.

#include "app/main_window.h"
#include "app/screens/windows.h"
#include "resources/templates.h"
#include "tests/app/dialog_fixture.h"
#include "tests/app/editor_picture.h"

namespace {

using namespace editor_picture;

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

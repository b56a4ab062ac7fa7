#pragma once
// The view drawing the one song into its back buffer, with no window. The sprite sheets are
// test sheets in which every px of every sheet has a colour of its own, so a block of the
// picture matches a sprite only if exactly that rectangle of exactly that sheet was copied
// there. Checks compare the picture with the sheets' px.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/frame_window.h"
#include "song/song.h"
#include "tests/song/set_grid.h"
#include "tests/view/snapshot.h"
#include "view/bitmaps.h"
#include "view/grid_strips.h"
#include "view/redraw.h"
#include "view/scroll.h"
#include "view/view_windows.h"

// A sprite expected at (x, y) of the picture.
struct Placed {
  int x, y;
  int sheet;
  SpriteRect rect;
};

inline const char* SheetName(int sheet) {
  static const char* names[] = {"MUSIC", "NOTE", "NUMBER", "PAN"};
  return sheet >= 0 && sheet < 4 ? names[sheet] : "?";
}

// The sheet sizes the program's artwork has.
inline Surface* MakeTestSheet(int sheet, int width, int height) {
  Surface* s = CreateSurface(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetSurfacePixel(s, x, y, uint32_t(sheet + 1) << 16 | uint32_t(y) << 8 | uint32_t(x));
  return s;
}

inline void InstallTestSheets() {
  const int sizes[4][2] = {{112, 144}, {32, 64}, {80, 24}, {112, 144}};
  for (int s = 0; s < 4; ++s) {
    DeleteSurface(sprite_sheets[s]);
    sprite_sheets[s] = MakeTestSheet(s, sizes[s][0], sizes[s][1]);
  }
}

// The sheet px that `placed` puts at (x, y) of the picture, if it covers it.
inline bool Covers(const Placed& placed, int x, int y, uint32_t* colour) {
  const int sx = placed.rect.left + x - placed.x, sy = placed.rect.top + y - placed.y;
  if (sx < placed.rect.left || sx >= placed.rect.right || sy < placed.rect.top ||
      sy >= placed.rect.bottom)
    return false;
  *colour = SurfacePixel(sprite_sheets[placed.sheet], sx, sy);
  return true;
}

inline std::string Describe(const Placed& p) {
  return std::string(SheetName(p.sheet)) + " (" + std::to_string(p.rect.left) + "," +
         std::to_string(p.rect.top) + "," + std::to_string(p.rect.right) + "," +
         std::to_string(p.rect.bottom) + ") at (" + std::to_string(p.x) + "," +
         std::to_string(p.y) + ")";
}

// Every px of the sprite that lies in the picture is there.
inline void ExpectPlaced(const Placed& placed, const std::string& context = "") {
  for (int y = std::max(placed.y, 0); y < std::min(placed.y + placed.rect.Height(), VIEW_HEIGHT);
       ++y) {
    for (int x = std::max(placed.x, 0); x < std::min(placed.x + placed.rect.Width(), VIEW_WIDTH);
         ++x) {
      uint32_t want = 0;
      Covers(placed, x, y, &want);
      if (SurfacePixel(back_buffer, x, y) != want) {
        ADD_FAILURE() << context << ": " << Describe(placed) << " differs at (" << x << "," << y
                      << ")";
        return;
      }
    }
  }
}

// The picture is `before` with exactly the sprites of `placed` laid over it, later ones on top.
inline void ExpectOnlyChanges(const Picture& before, const std::vector<Placed>& placed,
                              const std::string& context) {
  const Picture after = Snapshot();
  for (int y = 0; y < VIEW_HEIGHT; ++y) {
    for (int x = 0; x < VIEW_WIDTH; ++x) {
      uint32_t want = before[y * VIEW_WIDTH + x];
      const Placed* top = nullptr;
      for (const Placed& p : placed) {
        uint32_t c;
        if (Covers(p, x, y, &c)) {
          want = c;
          top = &p;
        }
      }
      if (after[y * VIEW_WIDTH + x] != want) {
        ADD_FAILURE() << context << ": px (" << x << "," << y << ") "
                      << (top ? "should show " + Describe(*top) : "should not have changed");
        return;
      }
    }
  }
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateBackBuffers();
    InstallTestSheets();
    AttachViewWindows({});
    the_song.hooks = SongHooks{};
    the_song.hooks.build_grid_strips = BuildGridStrips;
    ASSERT_EQ(the_song.InitDefaults(), 1);
    ScrollInit();
    RedrawEditor();
  }
  void TearDown() override {
    DeleteBitmaps();
    the_song.hooks = SongHooks{};
  }

  // Places a note of `length` steps on `track` as repeated left presses would.
  static void AddNote(int track, int pos, int key, int length) {
    const int8_t edited = the_song.current_track;
    the_song.current_track = int8_t(track);
    for (int i = 0; i < length; ++i)
      the_song.PlaceNote(pos, key);
    the_song.current_track = edited;
  }
  static void ShowView(int measure, int key_offset) {
    ScrollSetMeasure(measure);
    OnVScroll(SCROLL_THUMB_POSITION, key_offset);
  }
};

// The row top of `key` at `key_offset`.
constexpr int RowY(int key, int key_offset = 48) {
  return 12 * (95 - key - key_offset);
}

/*
 * Holds the view's surfaces in global pointers, which are reassigned here only through Replace, so
 * an old surface is deleted before its successor is stored. Sprites are copied from a sheet into
 * the back buffer, and PresentBackBuffer then shows it whole, so drawing has to come first.
 */
#include "view/bitmaps.h"

#include <string>

Surface* back_buffer = nullptr;
Surface* roll_strip = nullptr;
Surface* lane_strip = nullptr;
Surface* sprite_sheets[SHEET_SLOTS] = {};

namespace {

void Replace(Surface*& surface, Surface* fresh) {
  DeleteSurface(surface);
  surface = fresh;
}

}  // namespace

int CreateBackBuffers() {
  Replace(back_buffer, CreateSurface(VIEW_WIDTH, VIEW_HEIGHT));
  Replace(roll_strip, CreateSurface(STRIP_WIDTH, STRIP_HEIGHT));
  Replace(lane_strip, CreateSurface(STRIP_WIDTH, STRIP_HEIGHT));
  return 0;
}

void LoadSpriteSheet(const char* name, int slot) {
  if (!name || slot < 0 || slot >= SHEET_SLOTS) return;
  const std::string path = std::string(":/art/") + name + ".bmp";
  Replace(sprite_sheets[slot], LoadSurface(path.c_str()));
}

void DeleteBitmaps() {
  // Taken by reference, so the array slot itself becomes null and not a copy of it.
  for (Surface*& sheet : sprite_sheets)
    Replace(sheet, nullptr);
  Replace(back_buffer, nullptr);
  Replace(roll_strip, nullptr);
  Replace(lane_strip, nullptr);
}

void BlitSprite(int x, int y, const SpriteRect& rect, int slot) {
  if (slot < 0 || slot >= SHEET_SLOTS) return;
  CopySurfaceRect(back_buffer, x, y, sprite_sheets[slot], rect.left, rect.top, rect.right,
                  rect.bottom);
}

void PresentBackBuffer(QPainter& painter) {
  PresentSurface(back_buffer, painter, 0, 0);
}

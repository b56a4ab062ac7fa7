#pragma once
// The view's back buffer read out px by px, row by row.

#include <cstdint>
#include <vector>

#include "platform/ui/surface.h"
#include "view/bitmaps.h"
#include "view/geometry.h"

using Picture = std::vector<uint32_t>;

inline Picture Snapshot() {
  Picture p(VIEW_WIDTH * VIEW_HEIGHT);
  for (int y = 0; y < VIEW_HEIGHT; ++y)
    for (int x = 0; x < VIEW_WIDTH; ++x)
      p[y * VIEW_WIDTH + x] = SurfacePixel(back_buffer, x, y);
  return p;
}

#pragma once
// The pictures the view owns from start-up to shutdown: the back buffer, the two background
// strips and the sprite sheets; the one opaque copy they are drawn with; and the present.

#include "platform/ui/surface.h"
#include "view/geometry.h"

extern Surface* back_buffer;                 // 700 x 432: the whole picture
extern Surface* roll_strip;                  // 700 x 144: one octave of roll background
extern Surface* lane_strip;                  // 700 x 144: the lane band background
extern Surface* sprite_sheets[SHEET_SLOTS];  // slots 0 to 3 hold the sheets

// Makes the back buffer and the two strips (replacing any made before); 0.
int CreateBackBuffers();
// Loads the sheet resource `name` ("MUSIC", "NOTE", "NUMBER" or "PAN") into `slot`; one that
// does not load leaves the slot empty.
void LoadSpriteSheet(const char* name, int slot);
// Deletes every sheet, the back buffer and the strips. They are cleared, so a second call, or
// drawing afterwards, does nothing.
void DeleteBitmaps();

// Copies `rect` of sheet `slot` to (x, y) of the back buffer, opaquely, cut at its edges.
void BlitSprite(int x, int y, const SpriteRect& rect, int slot);

// Copies the whole back buffer to (0, 0) of the painter.
void PresentBackBuffer(QPainter& painter);

#pragma once
// Off-screen pictures of a fixed size and the opaque rectangle copies between them, for the
// editor's back buffer, its background strips and the sprite sheets. Callers need no Qt header.

#include <cstdint>

class QPainter;

// An off-screen picture of 32-bit colour. Absent surfaces (null) are accepted everywhere: a
// copy from or into one does nothing.
struct Surface;

// A picture of `width` x `height` px, filled white; null when it cannot be made.
Surface* CreateSurface(int width, int height);
// The image of a Qt resource (for example ":/art/NOTE.bmp") with its exact colours; null when
// it does not exist or cannot be read.
Surface* LoadSurface(const char* resource_path);
void DeleteSurface(Surface* surface);

int SurfaceWidth(const Surface* surface);   // 0 for null
int SurfaceHeight(const Surface* surface);  // 0 for null

// Copies the rectangle (left, top)-(right, bottom) of `source` (right and bottom exclusive) to
// (x, y) of `target`, every px replacing what was under it. The copy is cut at the edges of
// both pictures; a copy that lies entirely outside changes nothing.
void CopySurfaceRect(Surface* target, int x, int y, const Surface* source, int left, int top,
                     int right, int bottom);

// A px as 0xRRGGBB; 0 outside the picture.
uint32_t SurfacePixel(const Surface* surface, int x, int y);
void SetSurfacePixel(Surface* surface, int x, int y, uint32_t rgb);

// Draws the whole picture with its top-left at (x, y) of the painter's logical coordinates. On a
// screen with more device px per logical px each px becomes a sharp block (nearest neighbour,
// never smoothed).
void PresentSurface(const Surface* surface, QPainter& painter, int x, int y);

// Fills the rectangle (left, top)-(right, bottom) of the picture with `rgb` (0xRRGGBB), cut
// at its edges.
void FillSurfaceRect(Surface* surface, int left, int top, int right, int bottom, uint32_t rgb);
// Makes each px of the rectangle the average of itself and `rgb`, each channel (px + rgb + 1)
// / 2: a light band where `rgb` is light. Cut at the picture's edges.
void AverageSurfaceRect(Surface* surface, int left, int top, int right, int bottom, uint32_t rgb);

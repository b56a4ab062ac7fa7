// Surfaces are QImages in one 32-bit format, so every copy between them is a row of memmove and
// keeps the colours exactly.

#include "platform/ui/surface.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstring>

struct Surface {
  QImage image;
};

namespace {

constexpr QImage::Format SURFACE_FORMAT = QImage::Format_RGB32;

}  // namespace

Surface* CreateSurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  QImage image(width, height, SURFACE_FORMAT);
  if (image.isNull()) return nullptr;
  image.fill(Qt::white);
  return new Surface{std::move(image)};
}

Surface* LoadSurface(const char* resource_path) {
  if (!resource_path) return nullptr;
  QImage image(QString::fromUtf8(resource_path));
  if (image.isNull()) return nullptr;
  // 16-colour images are read as indexed ones; converting takes the palette's colours as they are.
  image = image.convertToFormat(SURFACE_FORMAT);
  if (image.isNull()) return nullptr;
  return new Surface{std::move(image)};
}

void DeleteSurface(Surface* surface) {
  delete surface;
}

int SurfaceWidth(const Surface* surface) {
  return surface ? surface->image.width() : 0;
}

int SurfaceHeight(const Surface* surface) {
  return surface ? surface->image.height() : 0;
}

void CopySurfaceRect(Surface* target, int x, int y, const Surface* source, int left, int top,
                     int right, int bottom) {
  if (!target || !source) return;
  // Cut the source rectangle at the source's edges, moving the destination along.
  if (left < 0) {
    x -= left;
    left = 0;
  }
  if (top < 0) {
    y -= top;
    top = 0;
  }
  right = std::min(right, source->image.width());
  bottom = std::min(bottom, source->image.height());
  // Then at the target's edges.
  if (x < 0) {
    left -= x;
    x = 0;
  }
  if (y < 0) {
    top -= y;
    y = 0;
  }
  const int width = std::min(right - left, target->image.width() - x);
  const int height = std::min(bottom - top, target->image.height() - y);
  if (width <= 0 || height <= 0) return;

  QImage& to = target->image;
  const QImage& from = source->image;
  const qsizetype to_stride = to.bytesPerLine();
  const qsizetype from_stride = from.bytesPerLine();
  uchar* to_bits = to.bits() + y * to_stride + x * 4;
  const uchar* from_bits = from.constBits() + top * from_stride + left * 4;
  const size_t row_bytes = size_t(width) * 4;
  // Within one picture a copy downwards must go from the bottom row up.
  if (target == source && y > top) {
    for (int r = height - 1; r >= 0; --r)
      std::memmove(to_bits + r * to_stride, from_bits + r * from_stride, row_bytes);
  } else {
    for (int r = 0; r < height; ++r)
      std::memmove(to_bits + r * to_stride, from_bits + r * from_stride, row_bytes);
  }
}

uint32_t SurfacePixel(const Surface* surface, int x, int y) {
  if (!surface || !surface->image.valid(x, y)) return 0;
  return surface->image.pixel(x, y) & 0xFFFFFF;
}

void SetSurfacePixel(Surface* surface, int x, int y, uint32_t rgb) {
  if (surface && surface->image.valid(x, y)) surface->image.setPixel(x, y, 0xFF000000 | rgb);
}

void PresentSurface(const Surface* surface, QPainter& painter, int x, int y) {
  if (!surface) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Only the part the painter may change: a paint of a small region (the play-position mark's
  // columns) then costs that region, not the whole picture.
  QRect part(QPoint(x, y), surface->image.size());
  if (painter.hasClipping()) part &= painter.clipBoundingRect().toAlignedRect();
  if (!part.isEmpty()) painter.drawImage(part, surface->image, part.translated(-x, -y));
  painter.restore();
}

namespace {

// Calls `change` with each run of px of the rectangle (left, top)-(right, bottom) of `image`,
// cut at its edges: whole rows that lie one after the other in memory are one run.
template <typename Change>
void ForEachRun(QImage& image, int left, int top, int right, int bottom, Change change) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.width());
  bottom = std::min(bottom, image.height());
  if (right <= left || bottom <= top) return;
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  if (left == 0 && right == image.width() && stride == qsizetype(right) * 4) {
    change(reinterpret_cast<uint32_t*>(bits + top * stride), qsizetype(bottom - top) * right);
    return;
  }
  for (int y = top; y < bottom; ++y)
    change(reinterpret_cast<uint32_t*>(bits + y * stride) + left, qsizetype(right - left));
}

}  // namespace

void FillSurfaceRect(Surface* surface, int left, int top, int right, int bottom, uint32_t rgb) {
  if (!surface) return;
  ForEachRun(surface->image, left, top, right, bottom, [rgb](uint32_t* px, qsizetype n) {
    std::fill(px, px + n, 0xFF000000 | (rgb & 0xFFFFFF));
  });
}

void AverageSurfaceRect(Surface* surface, int left, int top, int right, int bottom, uint32_t rgb) {
  if (!surface) return;
  const uint32_t c = 0xFF000000 | (rgb & 0xFFFFFF);
  ForEachRun(surface->image, left, top, right, bottom, [c](uint32_t* px, qsizetype n) {
    // Each byte's (a + b + 1) / 2 at once: a | b less half of the bits in which they differ.
    for (qsizetype i = 0; i < n; ++i)
      px[i] = (px[i] | c) - (((px[i] ^ c) & 0xFEFEFEFE) >> 1);
  });
}

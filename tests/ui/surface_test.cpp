// Drawing surfaces: opaque copies cut at both pictures' edges, exact colours from an indexed
// image, and a present that scales crisply.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "platform/ui/surface.h"

namespace {

// A picture whose every px has its own colour.
Surface* Numbered(int w, int h, uint32_t tag) {
  // The caller owns the result and must hand it to DeleteSurface. Colours stay distinct only while
  // x, y and tag each fit in a byte: tag 2 at (3, 4) gives 0x020403.
  Surface* s = CreateSurface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      SetSurfacePixel(s, x, y, tag << 16 | uint32_t(y) << 8 | uint32_t(x));
  return s;
}

// Works backwards from each target px to the source px that should have landed there, so px that
// must stay untouched are checked as strictly as copied ones.
TEST(Surface, CopiesAreOpaqueAndCutAtTheEdgesOfBothPictures) {
  const struct {
    const char* name;
    // The target position of the rectangle's top left corner, then the source rectangle, whose
    // right and bottom are exclusive.
    int x, y, left, top, right, bottom;
  } copies[] = {
      {"inside", 3, 4, 1, 2, 6, 5},
      {"past the right and bottom edges", 17, 9, 0, 0, 8, 8},
      {"past the left and top edges", -3, -2, 2, 2, 8, 8},
      {"a source rectangle beyond the source", 5, 5, 6, 6, 14, 14},
      {"a source rectangle before the source", 5, 5, -2, -3, 3, 3},
      {"entirely outside", 20, 2, 0, 0, 4, 4},
      {"entirely left", -9, 2, 0, 0, 4, 4},
      {"empty", 2, 2, 3, 3, 3, 8},
  };
  for (const auto& c : copies) {
    // Built anew for each case because the copy changes the target. Tags 1 and 2 show which
    // picture a px came from.
    Surface* target = Numbered(20, 12, 1);
    Surface* source = Numbered(10, 10, 2);
    CopySurfaceRect(target, c.x, c.y, source, c.left, c.top, c.right, c.bottom);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 20; ++x) {
        // With x = -3 and left = 2, target column 0 maps to source column 2 + 0 + 3 = 5, so
        // columns 5 to 7 arrive in target columns 0 to 2.
        const int sx = c.left + x - c.x, sy = c.top + y - c.y;
        // The px must lie in the rectangle and in the 10 x 10 source. For left = -2 at x = 5,
        // target columns 5 and 6 map to -2 and -1 and keep their colour; column 7 gets source
        // column 0.
        const bool copied = sx >= c.left && sx < c.right && sy >= c.top && sy < c.bottom &&
                            sx >= 0 && sx < 10 && sy >= 0 && sy < 10;
        const uint32_t want = copied ? 2u << 16 | uint32_t(sy) << 8 | uint32_t(sx)
                                     : 1u << 16 | uint32_t(y) << 8 | uint32_t(x);
        ASSERT_EQ(SurfacePixel(target, x, y), want) << c.name << " at " << x << "," << y;
      }
    }
    DeleteSurface(target);
    DeleteSurface(source);
  }
}

TEST(Surface, AbsentPicturesAreAcceptedAndChangeNothing) {
  Surface* s = Numbered(4, 4, 3);
  CopySurfaceRect(s, 0, 0, nullptr, 0, 0, 4, 4);
  CopySurfaceRect(nullptr, 0, 0, s, 0, 0, 4, 4);
  // Still the colour Numbered gave it, 0x030201, after both copies with a null picture.
  EXPECT_EQ(SurfacePixel(s, 1, 2), 3u << 16 | 2u << 8 | 1u);
  EXPECT_EQ(LoadSurface(":/no/such/picture.bmp"), nullptr);
  EXPECT_EQ(SurfaceWidth(nullptr), 0);
  EXPECT_EQ(CreateSurface(0, 5), nullptr);
  DeleteSurface(s);
}

TEST(Surface, IndexedPicturesKeepTheirPaletteColoursExactly) {
  // Indexed8 stores palette positions, so setPixel below takes an index, not a colour, and the
  // colour table has to be set first.
  QImage indexed(6, 3, QImage::Format_Indexed8);
  const QList<QRgb> palette = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 128),
                               qRgb(192, 192, 192), qRgb(255, 255, 0), qRgb(1, 2, 3)};
  indexed.setColorTable(palette);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      indexed.setPixel(x, y, uint((x + y) % 6));
  const QString path = QDir::temp().filePath("murvane_surface_test.bmp");
  ASSERT_TRUE(indexed.save(path, "BMP"));
  Surface* s = LoadSurface(path.toUtf8().constData());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SurfaceWidth(s), 6);
  EXPECT_EQ(SurfaceHeight(s), 3);
  // qRgb sets the alpha byte to 0xFF, while a surface px is compared as 24 bits, hence the mask.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(SurfacePixel(s, x, y), palette[(x + y) % 6] & 0xFFFFFF);
  DeleteSurface(s);
  QFile::remove(path);
}

TEST(Surface, PresentScalesEachPxToASharpBlock) {
  Surface* s = Numbered(9, 7, 4);
  for (qreal ratio : {1.0, 2.0, 3.0}) {
    const int w = qRound(9 * ratio), h = qRound(7 * ratio);
    // Leaves a margin of one logical px on every side: at ratio 2 the 18 x 14 block sits in a 22 x
    // 18 image.
    QImage device(w + int(ratio) * 2, h + int(ratio) * 2, QImage::Format_RGB32);
    device.fill(Qt::white);
    device.setDevicePixelRatio(ratio);
    {
      // The inner scope ends the painter before the image's px are read.
      QPainter painter(&device);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);  // present turns it off
      PresentSurface(s, painter, 1, 1);
    }
    // At ratio 3, device columns 3 to 5 of the block all divide down to source column 1, so one
    // blended px at a block's edge fails the test.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(device.pixel(x + int(ratio), y + int(ratio)) & 0xFFFFFF,
                  SurfacePixel(s, int(x / ratio), int(y / ratio)))
            << "ratio " << ratio << " device px " << x << "," << y;
  }
  DeleteSurface(s);
}

TEST(Surface, PresentWithAClipChangesOnlyTheClippedPxAtEveryScale) {
  Surface* s = Numbered(9, 7, 4);
  for (qreal ratio : {1.0, 2.0}) {
    // The 9 x 7 picture plus one logical px of margin all round.
    const int w = qRound(11 * ratio), h = qRound(9 * ratio);
    QImage device(w, h, QImage::Format_RGB32);
    device.fill(Qt::white);
    device.setDevicePixelRatio(ratio);
    const QRect clip(3, 2, 4, 3);  // logical px, inside the picture at (1, 1)
    {
      QPainter painter(&device);
      painter.setClipRect(clip);
      PresentSurface(s, painter, 1, 1);
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The clip spans logical columns 3 to 6, which at ratio 2 are device columns 6 to 13. The
        // picture starts at (1, 1), so logical (3, 2) shows source px (2, 1).
        const QPoint at(int(x / ratio), int(y / ratio));
        const uint32_t want =
            clip.contains(at) ? SurfacePixel(s, at.x() - 1, at.y() - 1) : 0xFFFFFFu;
        ASSERT_EQ(device.pixel(x, y) & 0xFFFFFF, want) << "ratio " << ratio << " " << x << "," << y;
      }
    }
  }
  DeleteSurface(s);
}

// A fill and a halfway blend, on a part of the rows, on whole rows taken as one run, and on a
// rectangle that sticks out of the picture.
TEST(Surface, FillAndAverageChangeTheRectangleOnlyAndAreCutAtTheEdges) {
  // Each channel is averaged on its own. For the green of the first blend, (0x27 + 0xEC + 1) / 2 =
  // 0x8A; with 0xFF on both sides the sum needs nine bits, yet must not spill into the next
  // channel.
  const struct {
    bool fill;
    uint32_t under, rgb, want;
  } colours[] = {
      {true, 0x102030, 0xEEECE4, 0xEEECE4},
      {false, 0x242730, 0xEEECE4, 0x898A8A},  // (0x24 + 0xEE + 1) / 2 = 0x89 ...
      {false, 0xFAAA32, 0xEEECE4, 0xF4CB8B},
      {false, 0x000000, 0xFF0001, 0x800001},  // halves round up
      {false, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
  };
  const struct {
    int left, top, right, bottom;
    // The rectangle after cutting: columns 2 to 9 and rows -5 to 2, ends exclusive, leave columns
    // 2 and 3 of rows 0 and 1.
    QRect changed;  // in the 4 x 3 picture
  } rects[] = {
      {2, -5, 9, 2, QRect(2, 0, 2, 2)},
      {0, 1, 4, 3, QRect(0, 1, 4, 2)},  // whole rows
      {0, 0, 4, 3, QRect(0, 0, 4, 3)},
      {1, 1, 1, 3, QRect()},  // empty
  };
  for (const auto& c : colours) {
    for (const auto& r : rects) {
      // A new surface for each pair, since both operations work in place and a second blend would
      // start from the first one's result.
      Surface* s = CreateSurface(4, 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
          SetSurfacePixel(s, x, y, c.under);
      if (c.fill)
        FillSurfaceRect(s, r.left, r.top, r.right, r.bottom, c.rgb);
      else
        AverageSurfaceRect(s, r.left, r.top, r.right, r.bottom, c.rgb);
      // A default QRect contains no point, so the empty rectangle expects the old colour
      // everywhere.
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(SurfacePixel(s, x, y), r.changed.contains(x, y) ? c.want : c.under)
              << std::hex << c.under << " " << c.rgb << " rect " << r.left << "," << r.top << " at "
              << x << "," << y;
      DeleteSurface(s);
    }
  }
  FillSurfaceRect(nullptr, 0, 0, 1, 1, 0);  // an absent picture is accepted
  AverageSurfaceRect(nullptr, 0, 0, 1, 1, 0);
}

}  // namespace

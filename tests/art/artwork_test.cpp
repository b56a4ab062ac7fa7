// The generated artwork: the embedded sheets have their sizes and 16-colour depth, the pieces
// the editor cuts out of them are told apart, and the generator writes the same bytes each time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSet>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/art.h"

namespace {

QImage Load(const char* path) {
  return QImage(QString::fromUtf8(path));
}

int BitsPerPixel(const char* path) {
  QFile f(QString::fromUtf8(path));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray header = f.read(30);
  if (header.size() < 30 || !header.startsWith("BM")) return -1;
  return static_cast<uint8_t>(header[28]) | static_cast<uint8_t>(header[29]) << 8;
}

QSet<QRgb> Colours(const QImage& image, QRect r) {
  QSet<QRgb> colours;
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++)
      colours.insert(image.pixel(x, y));
  return colours;
}

// The image's block at `r`, to compare sprites with each other.
QImage Block(const QImage& image, QRect r) {
  return image.copy(r).convertToFormat(QImage::Format_RGB32);
}

double Lightness(QRgb c) {
  return QColor(c).lightnessF();
}

TEST(Artwork, EverySheetLoadsWithItsSizeAndAtMostSixteenColours) {
  const struct {
    const char* path;
    int width, height, max_bits;
  } cases[] = {
      {ART_MUSIC, 112, 144, 4},     {ART_NOTE, 32, 64, 4}, {ART_NUMBER, 80, 24, 4},
      {ART_PAN, 112, 144, 4},       {ART_ICON, 32, 32, 4}, {ART_CURSOR, 32, 32, 1},
      {ART_CURSOR_MASK, 32, 32, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QImage image = Load(c.path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_EQ(BitsPerPixel(c.path), c.max_bits);
    EXPECT_LE(Colours(image, image.rect()).size(), 1 << c.max_bits);
  }
}

TEST(Artwork, KeyboardShowsBlackKeysOnTheirRowsWithTheHighestSemitoneOnTop) {
  const QImage music = Load(ART_MUSIC);
  ASSERT_FALSE(music.isNull());
  // Row r of the octave is semitone 11 - r; sample the back of the key, left in the column.
  for (int row = 0; row < 12; row++) {
    const int semitone = 11 - row;
    const bool black =
        semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
    SCOPED_TRACE(semitone);
    EXPECT_EQ(Lightness(music.pixel(12, 12 * row + 6)) < 0.3, black);
  }
  // The C row is marked: it differs from the other white-key rows.
  EXPECT_NE(music.pixel(12, 12 * 11 + 6), music.pixel(12, 12 * 9 + 6));
}

TEST(Artwork, GridColumnsAreToldApartAndShadeBlackKeyRows) {
  const QImage music = Load(ART_MUSIC), pan = Load(ART_PAN);
  ASSERT_FALSE(music.isNull());
  ASSERT_FALSE(pan.isNull());
  for (const QImage* sheet : {&music, &pan}) {
    const QImage measure = Block(*sheet, QRect(64, 0, 16, 144));
    const QImage beat = Block(*sheet, QRect(80, 0, 16, 144));
    const QImage step = Block(*sheet, QRect(96, 0, 16, 144));
    EXPECT_NE(measure, beat);
    EXPECT_NE(beat, step);
    EXPECT_NE(measure, step);
    // The left line gets lighter from step to beat to measure.
    const int y = sheet == &music ? 6 : 20;
    EXPECT_LT(Lightness(step.pixel(0, y)), Lightness(beat.pixel(0, y)));
    EXPECT_LT(Lightness(beat.pixel(0, y)), Lightness(measure.pixel(0, y)));
  }
  // In the roll a black-key row (semitone 10, row 1) is shaded unlike a white-key row (row 0).
  EXPECT_NE(music.pixel(104, 6), music.pixel(104, 18));
}

TEST(Artwork, EditedTrackNotesStandOutFromTheOtherTracks) {
  const QImage note = Load(ART_NOTE);
  ASSERT_FALSE(note.isNull());
  const QRect head_edit(0, 0, 16, 6), head_other(0, 6, 16, 6);
  const QRect tail_edit(16, 0, 16, 4), tail_other(16, 4, 16, 4);
  EXPECT_NE(Block(note, head_edit), Block(note, head_other));
  EXPECT_NE(Block(note, tail_edit), Block(note, tail_other));
  // The colour in the middle of the edited head is not found in the other head at all.
  EXPECT_FALSE(Colours(note, head_other).contains(note.pixel(8, 3)));
  // Loop start and loop end differ, and the lane marker is not blank.
  EXPECT_NE(Block(note, QRect(0, 32, 16, 12)), Block(note, QRect(16, 32, 16, 12)));
  EXPECT_GT(Colours(note, QRect(16, 16, 16, 5)).size(), 1);
}

TEST(Artwork, EveryDigitIsDistinctInBothRows) {
  const QImage number = Load(ART_NUMBER);
  ASSERT_FALSE(number.isNull());
  for (int row : {0, 12})
    for (int a = 0; a < 10; a++)
      for (int b = a + 1; b < 10; b++)
        EXPECT_NE(Block(number, QRect(8 * a, row, 8, 12)), Block(number, QRect(8 * b, row, 8, 12)))
            << "digits " << a << " and " << b << " in the row at y " << row;
}

TEST(Artwork, CursorTipIsItsHotSpot) {
  const QImage cursor = Load(ART_CURSOR), mask = Load(ART_CURSOR_MASK);
  ASSERT_FALSE(cursor.isNull());
  ASSERT_FALSE(mask.isNull());
  EXPECT_EQ(Colours(cursor, cursor.rect()).size(), 2);
  // The hot spot is the tip: the first drawn pixel, reading from the top left, and black.
  QPoint first(-1, -1);
  for (int y = 0; y < 32 && first.x() < 0; y++)
    for (int x = 0; x < 32 && first.x() < 0; x++)
      if (qGray(mask.pixel(x, y)) > 128) first = QPoint(x, y);
  EXPECT_EQ(first, QPoint(CURSOR_HOT_X, CURSOR_HOT_Y));
  EXPECT_LT(qGray(cursor.pixel(CURSOR_HOT_X, CURSOR_HOT_Y)), 128);
  // Something is transparent, or the cursor would be a 32 x 32 block.
  EXPECT_EQ(Colours(mask, mask.rect()).size(), 2);
}

std::vector<char> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Artwork, GeneratorWritesTheEmbeddedBytesEveryTime) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("murvane_art_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  for (const char* run : {"a", "b"}) {
    std::filesystem::create_directories(dir / run);
    const std::string command =
        std::string("'") + MAKE_ARTWORK + "' '" + (dir / run).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  for (const char* path :
       {ART_MUSIC, ART_NOTE, ART_NUMBER, ART_PAN, ART_ICON, ART_CURSOR, ART_CURSOR_MASK}) {
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    const std::vector<char> a = ReadBytes(dir / "a" / name), b = ReadBytes(dir / "b" / name);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    QFile embedded(QString::fromUtf8(path));
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    const QByteArray bytes = embedded.readAll();
    EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.end()), a);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

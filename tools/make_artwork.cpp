// Writes the program's artwork: the four sprite sheets of the editor (MUSIC, NOTE, NUMBER, PAN)
// and the window icon as 16-colour BMPs, the mouse cursor as a two-colour BMP with a two-colour
// mask, and the icon as PNG at 32 x 32 and enlarged to 128 x 128 for the desktop. Every pixel is
// drawn here by code, so the same source always gives the same bytes.
//
//   make_artwork <output folder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/art.h"
#include "tools/little_endian.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// One palette for every sheet and the icon, so the pieces of the editor match. Each entry has
// a name and its colour in one row of PALETTE, so a change of look is one edit there.
enum Colour : uint8_t {
  INK,                // outlines, black keys, the lane band's frame
  ROW_DARK,           // roll rows of black keys, the lanes' background
  ROW_LIGHT,          // roll rows of white keys, the labels' background
  ROW_LINE,           // the line between key rows, the lanes' reference lines
  GRID_STEP_LINE,     // a step's line; the lanes' centre lines
  GRID_BEAT_LINE,     // a beat's line, the line under each C row
  GRID_MEASURE_LINE,  // a measure's line
  KEY_WHITE,          // white keys
  KEY_EDGE,           // the gaps between white keys
  KEY_SHINE,          // the highlight on black keys
  EDITED_NOTE_FILL,   // notes and lane markers of the edited track
  EDITED_NOTE_SHINE,  // their highlight and the tail's step tick
  OTHER_NOTE_FILL,    // notes of the other tracks
  KEY_C,              // the C keys and the octave labels
  LOOP_START_FLAG,
  LOOP_END_FLAG,
  COLOUR_COUNT
};

// Parts drawn in an entry named for another part: pointing one at another entry changes it
// alone.
constexpr Colour LABEL_TEXT = KEY_WHITE;          // "PAN", "VOL" and the measure digits
constexpr Colour LABEL_BACKGROUND = ROW_LIGHT;    // behind the lane labels
constexpr Colour SCALE_MARK = GRID_MEASURE_LINE;  // the lane labels' ticks and their numbers
constexpr Colour OCTAVE_LABEL_TEXT = INK;
constexpr Colour LANE_BACKGROUND = ROW_DARK;
constexpr Colour LANE_REFERENCE_LINE = ROW_LINE;       // pan L and R, volume 0, 64, 192, 254
constexpr Colour LANE_CENTRE_LINE = GRID_STEP_LINE;    // pan C, volume 128
constexpr Colour LANE_MARKER_FILL = EDITED_NOTE_FILL;  // the pan and volume markers
constexpr Colour LANE_MARKER_SHINE = EDITED_NOTE_SHINE;

struct PaletteEntry {
  Colour name;
  Rgb rgb;
};

constexpr PaletteEntry PALETTE[COLOUR_COUNT] = {
    {INK, {16, 16, 20}},
    {ROW_DARK, {36, 39, 48}},
    {ROW_LIGHT, {58, 62, 76}},
    {ROW_LINE, {32, 34, 42}},
    {GRID_STEP_LINE, {72, 77, 94}},
    {GRID_BEAT_LINE, {110, 117, 140}},
    {GRID_MEASURE_LINE, {182, 190, 214}},
    {KEY_WHITE, {238, 236, 228}},
    {KEY_EDGE, {170, 168, 160}},
    {KEY_SHINE, {86, 88, 100}},
    {EDITED_NOTE_FILL, {250, 170, 50}},
    {EDITED_NOTE_SHINE, {255, 226, 150}},
    {OTHER_NOTE_FILL, {92, 134, 186}},
    {KEY_C, {250, 224, 166}},
    {LOOP_START_FLAG, {96, 206, 118}},
    {LOOP_END_FLAG, {234, 86, 86}},
};

constexpr bool PaletteInIndexOrder() {
  for (int i = 0; i < COLOUR_COUNT; ++i)
    if (PALETTE[i].name != i) return false;
  return true;
}
static_assert(PaletteInIndexOrder(), "each palette row sits at the index its name stands for");

constexpr uint32_t RgbValue(Colour c) {
  return uint32_t(PALETTE[c].rgb.r) << 16 | uint32_t(PALETTE[c].rgb.g) << 8 | PALETTE[c].rgb.b;
}
static_assert(ART_PLAY_MARK_BAND == RgbValue(KEY_WHITE) && ART_PLAY_MARK_EDGE == RgbValue(INK),
              "the play-position mark is painted in the palette's white-key and ink colours");

// The two colours of the cursor's picture, and of its mask.
enum CursorColour : uint8_t { CURSOR_BLACK, CURSOR_WHITE };
enum CursorMask : uint8_t { CURSOR_TRANSPARENT, CURSOR_SHOWN };
const std::vector<Rgb> CURSOR_PALETTE = {{0, 0, 0}, {255, 255, 255}};

struct Picture {
  int width, height;
  std::vector<uint8_t> px;  // one palette index per pixel, rows from the top

  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), px(w * h, fill) {}
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[y * width + x] = c;
  }
  uint8_t Get(int x, int y) const { return px[y * width + x]; }
  void Fill(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++)
        Set(i, j, c);
  }
  // Draws `rows` (any non-space character is a pixel) at (x, y), each pixel `scale` wide.
  void Glyph(const std::vector<std::string>& rows, int x, int y, uint8_t c, int scale = 1) {
    for (size_t j = 0; j < rows.size(); j++)
      for (size_t i = 0; i < rows[j].size(); i++)
        if (rows[j][i] != ' ') Fill(x + int(i) * scale, y + int(j) * scale, scale, scale, c);
  }
};

// ---- BMP writing ------------------------------------------------------------------------------

// An uncompressed bottom-up BMP of 1 or 4 bits per pixel with the given palette.
std::vector<uint8_t> EncodeBmp(const Picture& p, int bits, const std::vector<Rgb>& palette) {
  const int row_bytes = ((p.width * bits + 31) / 32) * 4;
  const uint32_t palette_bytes = 4 * palette.size();
  const uint32_t offset = 14 + 40 + palette_bytes;
  const uint32_t image_bytes = row_bytes * p.height;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + image_bytes);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, p.width);
  Put32(out, p.height);
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // no compression
  Put32(out, image_bytes);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, palette.size());
  Put32(out, palette.size());
  for (const Rgb& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  const int per_byte = 8 / bits;
  for (int y = p.height - 1; y >= 0; y--) {
    std::vector<uint8_t> row(row_bytes, 0);
    for (int x = 0; x < p.width; x++) {
      const int shift = 8 - bits * (x % per_byte + 1);
      row[x / per_byte] |= static_cast<uint8_t>(p.Get(x, y) << shift);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// ---- PNG writing (for the desktop icons): stored deflate blocks, CRC-32 and Adler-32 --------

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back((v >> shift) & 0xff);
}

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(out, data.size());
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of uncompressed blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(raw.size() - pos, 65535);
    out.push_back(pos + n == raw.size() ? 1 : 0);
    Put16(out, n);
    Put16(out, ~n & 0xffff);
    out.insert(out.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(out, b << 16 | a);
  return out;
}

// An 8-bit palette PNG of `p` enlarged `scale` times, each pixel a sharp square.
std::vector<uint8_t> EncodePng(const Picture& p, int scale, const std::vector<Rgb>& palette) {
  const int w = p.width * scale, h = p.height * scale;
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, w);
  PutBig32(header, h);
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  PngChunk(out, "IHDR", header);
  std::vector<uint8_t> colours;
  for (const Rgb& c : palette)
    colours.insert(colours.end(), {c.r, c.g, c.b});
  PngChunk(out, "PLTE", colours);
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; y++) {
    raw.push_back(0);  // no filter on this row
    for (int x = 0; x < w; x++)
      raw.push_back(p.Get(x / scale, y / scale));
  }
  PngChunk(out, "IDAT", StoredZlib(raw));
  PngChunk(out, "IEND", {});
  return out;
}

std::vector<Rgb> SheetPalette() {
  std::vector<Rgb> colours;
  for (const PaletteEntry& entry : PALETTE)
    colours.push_back(entry.rgb);
  return colours;
}

// ---- Shapes shared by several sheets ---------------------------------------------------------

bool IsBlackKey(int semitone) {
  return semitone == 1 || semitone == 3 || semitone == 6 || semitone == 8 || semitone == 10;
}

// One octave of the piano-roll background for a 16 px step column whose left line has `line`.
void RollColumn(Picture& p, int x0, uint8_t line) {
  for (int row = 0; row < 12; row++) {
    const int semitone = 11 - row;
    const int top = row * 12;
    p.Fill(x0, top, 16, 12, IsBlackKey(semitone) ? ROW_DARK : ROW_LIGHT);
    // The line under the C row closes the octave.
    p.Fill(x0, top + 11, 16, 1, semitone == 0 ? GRID_BEAT_LINE : ROW_LINE);
  }
  p.Fill(x0, 0, 1, 144, line);
}

// Top of the pan lane's and the volume lane's area in the lane band, relative to the band.
constexpr int PAN_TOP = 2, PAN_BOTTOM = 70;    // markers at 63 - 5 * pan, 5 px high
constexpr int VOL_TOP = 73, VOL_BOTTOM = 143;  // markers at 138 - volume / 4
int PanCentre(int pan) {
  return 63 - 5 * pan + 2;
}
int VolumeCentre(int volume) {
  return 138 - volume / 4 + 2;
}

void LaneColumn(Picture& p, int x0, uint8_t line) {
  p.Fill(x0, 0, 16, 144, INK);
  p.Fill(x0, PAN_TOP, 16, PAN_BOTTOM - PAN_TOP + 1, LANE_BACKGROUND);
  p.Fill(x0, VOL_TOP, 16, VOL_BOTTOM - VOL_TOP + 1, LANE_BACKGROUND);
  for (int pan : {0, 12})
    p.Fill(x0, PanCentre(pan), 16, 1, LANE_REFERENCE_LINE);
  p.Fill(x0, PanCentre(6), 16, 1, LANE_CENTRE_LINE);
  for (int volume : {0, 64, 192, 254})
    p.Fill(x0, VolumeCentre(volume), 16, 1, LANE_REFERENCE_LINE);
  p.Fill(x0, VolumeCentre(128), 16, 1, LANE_CENTRE_LINE);
  p.Fill(x0, PAN_TOP, 1, PAN_BOTTOM - PAN_TOP + 1, line);
  p.Fill(x0, VOL_TOP, 1, VOL_BOTTOM - VOL_TOP + 1, line);
}

// A 5-row font for the lane labels, three columns wide except where a letter needs four.
std::vector<std::string> SmallGlyph(char c) {
  switch (c) {
    case 'P':
      return {"## ", "# #", "## ", "#  ", "#  "};
    case 'A':
      return {" # ", "# #", "###", "# #", "# #"};
    case 'N':
      return {"#  #", "## #", "# ##", "#  #", "#  #"};
    case 'V':
      return {"# #", "# #", "# #", "# #", " # "};
    case 'O':
      return {"###", "# #", "# #", "# #", "###"};
    case 'L':
      return {"#  ", "#  ", "#  ", "#  ", "###"};
    case 'C':
      return {"###", "#  ", "#  ", "#  ", "###"};
    case 'R':
      return {"## ", "# #", "## ", "# #", "# #"};
    case '0':
      return {"###", "# #", "# #", "# #", "###"};
    case '1':
      return {" # ", "## ", " # ", " # ", "###"};
    case '2':
      return {"## ", "  #", " # ", "#  ", "###"};
    case '4':
      return {"# #", "# #", "###", "  #", "  #"};
    case '5':
      return {"###", "#  ", "## ", "  #", "## "};
    case '6':
      return {" ##", "#  ", "###", "# #", "###"};
    case '8':
      return {"###", "# #", "###", "# #", "###"};
    case '9':
      return {"###", "# #", "###", "  #", "## "};
    default:
      return {};
  }
}

int SmallWidth(const std::string& text) {
  int width = -1;
  for (char ch : text)
    width += int(SmallGlyph(ch)[0].size()) + 1;
  return std::max(width, 0);
}

void SmallText(Picture& p, const std::string& text, int x, int y, uint8_t c, int scale = 1) {
  for (char ch : text) {
    p.Glyph(SmallGlyph(ch), x, y, c, scale);
    x += (SmallWidth(std::string(1, ch)) + 1) * scale;
  }
}

// A 5 x 7 font for the digits of measure numbers and octave labels.
const std::array<std::vector<std::string>, 10> DIGITS = {{
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},
}};

const std::vector<std::string> LETTER_C = {" ####", "#    ", "#    ", "#    ",
                                           "#    ", "#    ", " ####"};

// ---- The sheets --------------------------------------------------------------------------------

Picture MusicSheet() {
  Picture p(112, 144, KEY_WHITE);
  // The keyboard: row r shows semitone 11 - r. White keys are as wide as the column; each one's
  // front (right part) reaches halfway into the black-key rows beside it.
  constexpr int BLACK_LENGTH = 38;
  for (int row = 0; row < 12; row++) {
    const int semitone = 11 - row;
    const int top = row * 12;
    if (semitone == 0) {
      p.Fill(0, top, 63, 12, KEY_C);
      p.Fill(BLACK_LENGTH, top - 6, 25, 6, KEY_C);  // the C front beside C sharp
      // "C" before the octave digit that the editor puts at x 55 of this row: "C3", "C4", ...
      p.Glyph(LETTER_C, 49, top + 2, OCTAVE_LABEL_TEXT);
    }
    if (IsBlackKey(semitone)) {
      p.Fill(BLACK_LENGTH, top + 5, 25, 1, KEY_EDGE);  // the gap between the two white fronts
      p.Fill(0, top + 1, BLACK_LENGTH, 10, INK);
      p.Fill(0, top + 2, BLACK_LENGTH - 3, 1, KEY_SHINE);
      p.Fill(BLACK_LENGTH - 3, top + 2, 1, 8, KEY_SHINE);
    }
  }
  p.Fill(0, 143, 63, 1, KEY_EDGE);  // B of the octave below / C
  p.Fill(0, 83, 63, 1, KEY_EDGE);   // F / E
  p.Fill(63, 0, 1, 144, INK);       // the edge between keyboard and roll
  RollColumn(p, 64, GRID_MEASURE_LINE);
  p.Fill(65, 0, 1, 144, GRID_BEAT_LINE);  // measure lines are two pixels wide
  RollColumn(p, 80, GRID_BEAT_LINE);
  RollColumn(p, 96, GRID_STEP_LINE);
  return p;
}

Picture PanSheet() {
  Picture p(112, 144, INK);
  // The labels: lane name on the left, a scale with ticks at the right edge.
  p.Fill(0, PAN_TOP, 63, PAN_BOTTOM - PAN_TOP + 1, LABEL_BACKGROUND);
  p.Fill(0, VOL_TOP, 63, VOL_BOTTOM - VOL_TOP + 1, LABEL_BACKGROUND);
  SmallText(p, "PAN", 4, (PAN_TOP + PAN_BOTTOM) / 2 - 5, LABEL_TEXT, 2);
  SmallText(p, "VOL", 4, (VOL_TOP + VOL_BOTTOM) / 2 - 5, LABEL_TEXT, 2);
  const struct {
    const char* text;
    int y;
  } marks[] = {
      {"R", PanCentre(12)},       {"C", PanCentre(6)},        {"L", PanCentre(0)},
      {"254", VolumeCentre(254)}, {"192", VolumeCentre(192)}, {"128", VolumeCentre(128)},
      {"64", VolumeCentre(64)},   {"0", VolumeCentre(0)},
  };
  for (const auto& m : marks) {
    const std::string text = m.text;
    p.Fill(58, m.y, 5, 1, SCALE_MARK);
    const int top = std::min(std::max(m.y - 2, PAN_TOP), VOL_BOTTOM - 4);
    SmallText(p, text, 56 - SmallWidth(text), top, SCALE_MARK);
  }
  p.Fill(63, 0, 1, 144, INK);
  LaneColumn(p, 64, GRID_MEASURE_LINE);
  LaneColumn(p, 80, GRID_BEAT_LINE);
  LaneColumn(p, 96, GRID_STEP_LINE);
  return p;
}

// A note head or lane marker (outlined, `starts` with a dark left edge) or a note tail (the
// head's inside carried on, with a light tick where its step begins).
void Bar(Picture& p, int x, int y, int h, uint8_t fill, uint8_t shine, bool starts) {
  if (starts) {
    p.Fill(x, y, 16, h, INK);
    p.Fill(x + 1, y + 1, 15, h - 2, fill);
    p.Fill(x + 1, y + 1, 15, 1, shine);
  } else {
    p.Fill(x, y, 16, h, fill);
    p.Fill(x, y, 16, 1, shine);
    p.Fill(x, y, 1, h, shine);
  }
}

Picture NoteSheet() {
  Picture p(32, 64, INK);
  Bar(p, 0, 0, 6, EDITED_NOTE_FILL, EDITED_NOTE_SHINE, true);    // head, edited track
  Bar(p, 0, 6, 6, OTHER_NOTE_FILL, OTHER_NOTE_FILL, true);       // head, other tracks
  Bar(p, 16, 0, 4, EDITED_NOTE_FILL, EDITED_NOTE_SHINE, false);  // tail, edited track
  Bar(p, 16, 4, 4, OTHER_NOTE_FILL, OTHER_NOTE_FILL, false);     // tail, other tracks
  Bar(p, 16, 16, 5, LANE_MARKER_FILL, LANE_MARKER_SHINE, true);  // pan and volume marker
  // Loop markers: a bar on the step's left edge with a flag, pointing into the loop (start)
  // and back at it (end).
  for (int m = 0; m < 2; m++) {
    const int x = 16 * m, y = 32;
    const uint8_t c = m == 0 ? LOOP_START_FLAG : LOOP_END_FLAG;
    // On the lowest roll row, which shows a C row at the start.
    p.Fill(x, y, 16, 12, ROW_LIGHT);
    p.Fill(x, y + 11, 16, 1, GRID_BEAT_LINE);
    p.Fill(x, y, 2, 12, c);
    for (int j = 0; j < 9; j++) {
      const int w = 5 - std::abs(j - 4);
      if (m == 0)
        p.Fill(x + 3, y + 1 + j, w * 2, 1, c);
      else
        p.Fill(x + 13 - w * 2, y + 1 + j, w * 2, 1, c);
    }
  }
  return p;
}

Picture NumberSheet() {
  Picture p(80, 24, INK);
  for (int d = 0; d < 10; d++) {
    // Measure numbers: light digits on a dark tag.
    p.Glyph(DIGITS[d], 8 * d + 1, 2, LABEL_TEXT);
    // Octave labels: dark digits on the C key, with the line under the C row.
    p.Fill(8 * d, 12, 8, 12, KEY_C);
    p.Fill(8 * d, 23, 8, 1, KEY_EDGE);
    p.Glyph(DIGITS[d], 8 * d + 2, 14, OCTAVE_LABEL_TEXT);
  }
  return p;
}

Picture Icon() {
  Picture p(32, 32, INK);
  p.Fill(1, 1, 30, 30, ROW_LIGHT);
  // A small keyboard on the left ...
  p.Fill(1, 1, 8, 30, KEY_WHITE);
  for (int y : {3, 7, 11, 18, 22, 26})
    p.Fill(1, y, 5, 2, INK);
  p.Fill(1, 15, 8, 1, KEY_EDGE);
  p.Fill(9, 1, 1, 30, INK);
  // ... a grid ...
  for (int x : {10, 20})
    p.Fill(x, 1, 1, 30, GRID_MEASURE_LINE);
  for (int x : {15, 25})
    p.Fill(x, 1, 1, 30, GRID_BEAT_LINE);
  // ... and a rising melody over another track's notes.
  const struct {
    int x, y, w;
    uint8_t fill, shine;
  } notes[] = {
      {11, 21, 7, OTHER_NOTE_FILL, OTHER_NOTE_FILL},
      {19, 25, 11, OTHER_NOTE_FILL, OTHER_NOTE_FILL},
      {11, 16, 5, EDITED_NOTE_FILL, EDITED_NOTE_SHINE},
      {16, 12, 5, EDITED_NOTE_FILL, EDITED_NOTE_SHINE},
      {21, 8, 4, EDITED_NOTE_FILL, EDITED_NOTE_SHINE},
      {25, 4, 5, EDITED_NOTE_FILL, EDITED_NOTE_SHINE},
  };
  for (const auto& n : notes) {
    p.Fill(n.x, n.y, n.w, 4, INK);
    p.Fill(n.x + 1, n.y + 1, n.w - 1, 2, n.fill);
    p.Fill(n.x + 1, n.y + 1, n.w - 1, 1, n.shine);
  }
  return p;
}

// The cursor: an arrow (white with a black outline) with a small eighth note beside it.
// '#' black, '.' white, ' ' transparent.
// clang-format off
const std::vector<std::string> ARROW = {
    "#",
    "##",
    "#.#",
    "#..#",
    "#...#",
    "#....#",
    "#.....#",
    "#......#",
    "#.......#",
    "#........#",
    "#.....#####",
    "#..#..#",
    "#.# #..#",
    "##  #..#",
    "#    #..#",
    "     #..#",
    "      ##",
};
const std::vector<std::string> EIGHTH_NOTE = {
    "   ##  ",
    "   # # ",
    "   #  #",
    "   #  #",
    "   #   ",
    "   #   ",
    " ###   ",
    "####   ",
    "####   ",
    " ##    ",
};
// clang-format on

void Cursor(Picture& colour, Picture& mask) {
  // The arrow's tip is the hot spot.
  const int ax = CURSOR_HOT_X, ay = CURSOR_HOT_Y;
  for (size_t j = 0; j < ARROW.size(); j++)
    for (size_t i = 0; i < ARROW[j].size(); i++) {
      const char c = ARROW[j][i];
      if (c == ' ') continue;
      colour.Set(ax + int(i), ay + int(j), c == '#' ? CURSOR_BLACK : CURSOR_WHITE);
      mask.Set(ax + int(i), ay + int(j), CURSOR_SHOWN);
    }
  // The note in black, outlined in white so it shows on dark and light backgrounds.
  const int nx = 12, ny = 13;
  for (size_t j = 0; j < EIGHTH_NOTE.size(); j++)
    for (size_t i = 0; i < EIGHTH_NOTE[j].size(); i++) {
      if (EIGHTH_NOTE[j][i] == ' ') continue;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const int x = nx + int(i) + dx, y = ny + int(j) + dy;
          if (x < 0 || y < 0 || x >= 32 || y >= 32 || mask.Get(x, y)) continue;
          colour.Set(x, y, CURSOR_WHITE);
          mask.Set(x, y, CURSOR_SHOWN);
        }
    }
  for (size_t j = 0; j < EIGHTH_NOTE.size(); j++)
    for (size_t i = 0; i < EIGHTH_NOTE[j].size(); i++)
      if (EIGHTH_NOTE[j][i] != ' ') {
        colour.Set(nx + int(i), ny + int(j), CURSOR_BLACK);
        mask.Set(nx + int(i), ny + int(j), CURSOR_SHOWN);
      }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_artwork <output folder>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  Picture cursor(32, 32, CURSOR_BLACK), mask(32, 32, CURSOR_TRANSPARENT);
  Cursor(cursor, mask);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"MUSIC.bmp", EncodeBmp(MusicSheet(), 4, SheetPalette())},
      {"NOTE.bmp", EncodeBmp(NoteSheet(), 4, SheetPalette())},
      {"NUMBER.bmp", EncodeBmp(NumberSheet(), 4, SheetPalette())},
      {"PAN.bmp", EncodeBmp(PanSheet(), 4, SheetPalette())},
      {"ICON.bmp", EncodeBmp(Icon(), 4, SheetPalette())},
      {"CURSOR.bmp", EncodeBmp(cursor, 1, CURSOR_PALETTE)},
      {"CURSOR_MASK.bmp", EncodeBmp(mask, 1, CURSOR_PALETTE)},
      // The desktop icons, installed under share/icons/hicolor.
      {"murvane-32.png", EncodePng(Icon(), 1, SheetPalette())},
      {"murvane-128.png", EncodePng(Icon(), 4, SheetPalette())},
  };
  for (const auto& f : files) {
    if (!WriteFile(dir + f.name, f.bytes)) {
      std::fprintf(stderr, "make_artwork: cannot write %s%s\n", dir.c_str(), f.name);
      return 1;
    }
  }
  return 0;
}

// Helper of the install test: writes a short song with a melody note, tells whether a WAV file
// holds any sound, and checks that the desktop icons are the program icon at 32 x 32 and
// enlarged crisply to 128 x 128.
//
//   install_check_tool song <path.mrv>
//   install_check_tool loud <path.wav>
//   install_check_tool icons <32x32.png> <128x128.png>

#include <QImage>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/song.h"

namespace {

int WriteSong(const char* path) {
  if (!the_song.InitDefaults()) return 1;
  the_song.loop_start = 0;
  the_song.loop_end = 8;  // about one second at the default speed
  the_song.current_track = 0;
  if (!the_song.PlaceNote(0, 48) || !the_song.PlaceNote(4, 52)) return 1;
  the_song.song_path = path;
  return the_song.Save() ? 0 : 1;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// 0 when the file's data chunk holds a 16-bit sample of magnitude 256 or more.
int CheckLoud(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(&b[8], "WAVE", 4) != 0) {
    std::fprintf(stderr, "%s is not a WAVE file\n", path);
    return 1;
  }
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le32(b, at + 4);
    if (std::memcmp(&b[at], "data", 4) == 0) {
      for (size_t i = at + 8; i + 1 < b.size() && i < at + 8 + size; i += 2) {
        const int16_t sample = static_cast<int16_t>(b[i] | b[i + 1] << 8);
        if (sample >= 256 || sample <= -256) return 0;
      }
      std::fprintf(stderr, "%s is silent\n", path);
      return 1;
    }
    at += 8 + size + (size & 1);
  }
  std::fprintf(stderr, "%s has no data chunk\n", path);
  return 1;
}

int CheckIcons(const char* small_path, const char* large_path) {
  const QImage small(QString::fromLocal8Bit(small_path)), large(QString::fromLocal8Bit(large_path));
  if (small.size() != QSize(32, 32) || large.size() != QSize(128, 128)) {
    std::fprintf(stderr, "icon sizes are wrong\n");
    return 1;
  }
  const QImage window_icon(":/art/ICON.bmp");
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      if (large.pixel(x, y) != small.pixel(x / 4, y / 4)) {
        std::fprintf(stderr, "the large icon is not a crisp enlargement at (%d, %d)\n", x, y);
        return 1;
      }
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      if (small.pixel(x, y) != window_icon.pixel(x, y)) {
        std::fprintf(stderr, "the desktop icon differs from the window icon at (%d, %d)\n", x, y);
        return 1;
      }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "song" && argc == 3) return WriteSong(argv[2]);
  if (mode == "loud" && argc == 3) return CheckLoud(argv[2]);
  if (mode == "icons" && argc == 4) return CheckIcons(argv[2], argv[3]);
  std::fprintf(stderr, "usage: install_check_tool song PATH | loud PATH | icons SMALL LARGE\n");
  return 2;
}

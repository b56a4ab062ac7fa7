#pragma once
// The generated artwork as the program finds it among its Qt resources (made by
// tools/make_artwork at build time and embedded in the `murvane_art` library).

#include <cstdint>

// The four sprite sheets of the editor: 16-colour BMPs.
constexpr const char* ART_MUSIC = ":/art/MUSIC.bmp";
constexpr const char* ART_NOTE = ":/art/NOTE.bmp";
constexpr const char* ART_NUMBER = ":/art/NUMBER.bmp";
constexpr const char* ART_PAN = ":/art/PAN.bmp";
// The window icon, a 16-colour BMP.
constexpr const char* ART_ICON = ":/art/ICON.bmp";
// The mouse cursor: a two-colour BMP (black and white) and a two-colour mask of the same size,
// white where the cursor is drawn and black where it is transparent.
constexpr const char* ART_CURSOR = ":/art/CURSOR.bmp";
constexpr const char* ART_CURSOR_MASK = ":/art/CURSOR_MASK.bmp";
// The cursor is an arrow whose tip is the pixel the pointer acts on.
constexpr int CURSOR_HOT_X = 0;
constexpr int CURSOR_HOT_Y = 0;

// The play-position mark's colours, two rows of the sheets' palette (0xRRGGBB): its light band
// is the white keys' colour, its side lines the ink of the outlines.
constexpr uint32_t ART_PLAY_MARK_BAND = 0xEEECE4;
constexpr uint32_t ART_PLAY_MARK_EDGE = 0x101014;

#pragma once
// The play-position mark: while the song plays, the column of the step being heard is marked
// over the roll and both lanes. The mark is painted over the back buffer when the canvas is
// presented and never drawn into it, so the back buffer keeps exactly what RedrawEditor made
// and a move repaints only the two columns it leaves and enters.

#include <cstdint>

class QPainter;

// A light band over the step's 16 px column, each px halfway to the band's colour, with a
// line of the edge colour at each side of the column: the band reads over the dark rows and
// lanes, the side lines over the light notes and grid lines.
struct PlayMarkColours {
  uint32_t band = 0xFFFFFF;  // 0xRRGGBB
  uint32_t edge = 0x000000;
};

// The colours the mark is painted in; the application gives them from the artwork's palette.
void SetPlayMarkColours(PlayMarkColours colours);

// The step being heard is step `step` of measure `measure` (of the song's steps per measure):
// the mark moves there, and the columns it leaves and enters are repainted.
void MovePlayMark(int measure, int step);
// No step is being heard any more (the song stopped): the mark goes.
void ClearPlayMark();

// The left x of the column the mark stands on in the view now, or -1 when there is no mark
// or its step lies outside the view (then nothing is painted).
int PlayMarkColumnX();

// The back buffer and, over it, the mark: the canvas's paint.
void PresentEditor(QPainter& painter);

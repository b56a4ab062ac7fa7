#pragma once
// Editing with the mouse: a press in the piano roll, the pan lane or the volume lane of the
// editor becomes one edit of the edited track, followed by the redraw. Refused while playing.

// A point of the main window's client area.
struct ClientPoint {
  int x = 0, y = 0;
};

// Where the pointer is in the main window's client area; for the press being handled, the
// point it was made at.
ClientPoint CursorClientPos();

// The left and the right button pressed over the editor.
void OnLeftClick();
void OnRightClick();

struct SongHistory;
// Makes every press that changes the song one step of `history` (nullptr: presses keep no
// history, as at first).
void RecordPressesIn(SongHistory* history);

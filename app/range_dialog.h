#pragma once
// What the five range edit dialogs share: their fields, their opening and closing (only the
// player panel is disabled while one is open; the track panel stays usable), and the one
// algorithm of the three shift dialogs (pan, key, volume).

#include "platform/ui/window_system.h"
#include "song/song.h"

// A field read like atol from its first three characters.
long ReadRangeField(WindowHandle dialog, int id);
bool IsTrackNumber(long track);

// Disables the player panel.
void OpenRangeDialog();
// "Exit!" and Esc: ends the dialog and enables the player panel again.
void CloseRangeDialog(WindowHandle dialog);

// One shift dialog: the caption of its error boxes, the song's operation and its report.
struct ShiftDialogKind {
  const char* error_caption;
  int (Song::*shift)(const ShiftSpec& spec);
  const char* report;
};

// The procedure of a shift dialog of that kind.
int ShiftDialogEvent(const ShiftDialogKind& kind, WindowHandle dialog, int event, int id);

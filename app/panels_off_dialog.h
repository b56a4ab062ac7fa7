#pragma once
// What the note-usage and memo dialogs share: both panels are unusable while one is open, and
// its OK button (or Enter) closes it; Esc does not.

#include "platform/ui/window_system.h"

int PanelsOffDialogProc(WindowHandle dialog, int event, int id, int code);

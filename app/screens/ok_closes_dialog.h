#pragma once
// What the note-usage, memo and sound status dialogs share: the OK button (or Enter) closes
// one; Esc does not. The panels are blocked while one is open, as under every dialog
// (RunDialogScreen).

#include "platform/ui/window_system.h"

int OkClosesDialogProc(WindowHandle dialog, int event, int id, int code);

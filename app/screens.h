#pragma once
// Every panel and menu dialog of the program: its template and its procedure. Each procedure
// has a file of its own under app/; the control ids are named beside the templates
// (resources/templates.h); wiring.cpp lists them in one table.

#include <span>

#include "platform/ui/window_system.h"

// The panels.
int PlayerPanelProc(WindowHandle panel, int event, int id, int code);
int TrackPanelProc(WindowHandle panel, int event, int id, int code);

// The menu dialogs.
int SettingsDialogProc(WindowHandle dialog, int event, int id, int code);
int WaveDialogProc(WindowHandle dialog, int event, int id, int code);
int DeleteDialogProc(WindowHandle dialog, int event, int id, int code);
int CopyDialogProc(WindowHandle dialog, int event, int id, int code);
int PanDialogProc(WindowHandle dialog, int event, int id, int code);
int TransDialogProc(WindowHandle dialog, int event, int id, int code);
int VolumeDialogProc(WindowHandle dialog, int event, int id, int code);
int UsageDialogProc(WindowHandle dialog, int event, int id, int code);
int MemoDialogProc(WindowHandle dialog, int event, int id, int code);
// What the note-usage and memo dialogs share: both panels are unusable while it is open, and
// its OK button (or Enter) closes it; Esc does not.
int PanelsOffDialogProc(WindowHandle dialog, int event, int id, int code);
// The loop passes of a WAV export: ends with the passes (1..99), or 0 when cancelled.
int ExportDialogProc(WindowHandle dialog, int event, int id, int code);

struct Screen {
  const DialogTemplate* tpl;
  DialogProc proc;
};

// Every panel and dialog, in the order of the templates.
std::span<const Screen> AllScreens();
// The procedure of a template, or nullptr.
DialogProc ProcedureOf(const DialogTemplate& tpl);

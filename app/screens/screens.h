#pragma once
// Every panel and dialog of the program, each one row of one table (app/screens/screens.cpp): the menu
// command that opens it, its template and its procedure. Each procedure has a file of its own
// under app/; the control ids are named beside the templates (resources/templates.h). The main
// window's menu commands, the panels made at start-up and the tests are all driven by the table.

#include <span>
#include <vector>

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
int SoundStatusDialogProc(WindowHandle dialog, int event, int id, int code);
// The loop passes of an export (the WAV and the MIDI export's dialogs): ends with the passes
// (1..99), or 0 when cancelled; what its boxes said is in LastExportChoice (app/screens/export_dialog.h).
int ExportDialogProc(WindowHandle dialog, int event, int id, int code);
// The kept copies: ends with the chosen one's number in the list (from 1), or 0.
int RecoveryDialogProc(WindowHandle dialog, int event, int id, int code);

// The panels' handles, which other parts of the program write into: the player panel's read-out
// and the track panel's displays. Each is the `panel` of its row, set while the panel exists.
extern WindowHandle player_panel;
extern WindowHandle track_panel;

// A row without a menu command of its own.
constexpr int NO_COMMAND = 0;

struct Screen {
  // The menu command that opens it as a modal dialog over the main window, or NO_COMMAND
  // (a panel, or a dialog a command opens in the middle of its work).
  int command;
  const DialogTemplate* tpl;
  DialogProc proc;
  // A panel: made at start-up, in table order, into this handle. nullptr for a dialog.
  WindowHandle* panel;
  // While a dialog is open the main window and the panels take no input, except the track
  // panel where this is set (the range edits and the exports).
  bool track_panel_usable = false;
};

// Every panel and dialog, in the order of the templates.
std::span<const Screen> AllScreens();
// The row of a template, or of a menu command; nullptr when there is none.
const Screen* ScreenOf(const DialogTemplate& tpl);
const Screen* ScreenOfCommand(int command);
// The procedure of a template, or nullptr.
DialogProc ProcedureOf(const DialogTemplate& tpl);

// Makes every panel of the table, owned by the main window.
void CreatePanels();
// Every panel the table has made, in table order.
std::vector<WindowHandle> Panels();
// Forgets the panels' handles once the main window, and the panels with it, is gone.
void ForgetPanels();
// Runs the dialog of that row modally over the main window, the panels blocked as the row
// says (the one place that decides it); EndDialog's result, or 0 for a template without a row.
int RunDialogScreen(const DialogTemplate& tpl);

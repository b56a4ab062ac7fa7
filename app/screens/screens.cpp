// The table of screens: one row per panel and dialog.

#include "app/screens/screens.h"

#include "app/screens/windows.h"
#include "resources/templates.h"

WindowHandle player_panel = nullptr;
WindowHandle track_panel = nullptr;

namespace {

const Screen SCREENS[] = {
    {CMD_SONG_SETTINGS, &DLGSETTING, SettingsDialogProc, nullptr},
    {CMD_WAVE_SELECTION, &DLGWAVE, WaveDialogProc, nullptr},
    {CMD_RANGE_COPY, &DLGCOPY, CopyDialogProc, nullptr, true},
    {CMD_RANGE_PAN, &DLGPAN, PanDialogProc, nullptr, true},
    {CMD_RANGE_TRANSPOSE, &DLGTRANS, TransDialogProc, nullptr, true},
    {CMD_RANGE_VOLUME, &DLGVOLUME, VolumeDialogProc, nullptr, true},
    {CMD_RANGE_DELETE, &DLGDELETE, DeleteDialogProc, nullptr, true},
    {CMD_NOTES_REMAINING, &DLGUSED, UsageDialogProc, nullptr},
    {CMD_MEMO, &DLGMEMO, MemoDialogProc, nullptr},
    {CMD_SOUND_STATUS, &DLGSOUND, SoundStatusDialogProc, nullptr},
    {NO_COMMAND, &PLAYER, PlayerPanelProc, &player_panel},
    {NO_COMMAND, &TRACK, TrackPanelProc, &track_panel},
    // Opened by "音声書き出し..." once the file is chosen (app/export_command.cpp).
    {NO_COMMAND, &DLGEXPORT, ExportDialogProc, nullptr, true},
    // Opened by "MIDI書き出し..." once the file is chosen (app/midi_export_command.cpp).
    {NO_COMMAND, &DLGMIDIEXPORT, ExportDialogProc, nullptr, true},
    // Opened by "復元..." when there are kept copies (app/recovery.cpp).
    {NO_COMMAND, &DLGRESTORE, RecoveryDialogProc, nullptr},
};

}  // namespace

std::span<const Screen> AllScreens() {
  return SCREENS;
}

const Screen* ScreenOf(const DialogTemplate& tpl) {
  for (const Screen& s : SCREENS) {
    if (s.tpl == &tpl) return &s;
  }
  return nullptr;
}

const Screen* ScreenOfCommand(int command) {
  if (command == NO_COMMAND) return nullptr;
  for (const Screen& s : SCREENS) {
    if (s.command == command) return &s;
  }
  return nullptr;
}

DialogProc ProcedureOf(const DialogTemplate& tpl) {
  const Screen* s = ScreenOf(tpl);
  return s ? s->proc : nullptr;
}

void CreatePanels() {
  for (const Screen& s : SCREENS) {
    if (s.panel) *s.panel = CreateModelessDialog(*s.tpl, main_window, s.proc);
  }
}

std::vector<WindowHandle> Panels() {
  std::vector<WindowHandle> panels;
  for (const Screen& s : SCREENS) {
    if (s.panel && *s.panel) panels.push_back(*s.panel);
  }
  return panels;
}

void ForgetPanels() {
  for (const Screen& s : SCREENS) {
    if (s.panel) *s.panel = nullptr;
  }
}

int RunDialogScreen(const DialogTemplate& tpl) {
  const Screen* s = ScreenOf(tpl);
  if (!s || s->panel) return 0;
  // Every panel of the table is blocked but the one the row leaves usable.
  std::vector<WindowHandle> blocked = Panels();
  if (s->track_panel_usable) std::erase(blocked, track_panel);
  return RunModalDialog(*s->tpl, main_window, s->proc, blocked);
}

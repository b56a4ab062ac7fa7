#pragma once
// What the program remembers between sessions, in $XDG_CONFIG_HOME/murvane/murvane.conf
// (~/.config/murvane/murvane.conf): where the user moved the main window and each panel, the
// last folder of each file dialog, and the audio export's last type and loop passes. Nothing of
// the song. A value that cannot be read or is out of range is ignored (one line on stderr names
// them all); a window kept off every screen comes back onto one. Off until UseKeptSettings, so
// that a shell started by a test reads and writes nothing.

#include <string>

#include "platform/ui/window_system.h"

// Reads the file (after removing it when `forget`) and turns the rest on. Returns the path.
std::string UseKeptSettings(bool forget);
// Off again, nothing read or written from then on (tests).
void StopKeptSettings();

// The window where the user last moved it (brought onto a screen), else where it is (the first
// start's place). `name` is its key: "main" or a panel template's name.
void PlaceKeptWindow(WindowHandle window, const char* name);
// Writes where each placed window is now, if the user moved it (by more than a frame's shift).
void KeepWindowPlaces();

// The file dialogs: `dialog` names one ("song", "audio", "midi", "midi_import").
// The path to show at first: the name in the dialog's last folder (if it still exists), for a
// name without a folder, or `over_its_folder` for any; otherwise `path` as it is.
std::string InKeptFolder(const char* dialog, const std::string& path, bool over_its_folder);
// Remembers the folder of the chosen file.
void KeepFolderOf(const char* dialog, const std::string& chosen);

// The audio export's last extension ("wav" when none is kept) and loop passes (1 when none).
std::string KeptExportExtension();
void KeepExportExtension(const std::string& chosen_path);
int KeptExportPasses();
void KeepExportPasses(int passes);

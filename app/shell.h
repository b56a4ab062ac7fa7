#pragma once
// The application shell: the process-wide windows, start-up and shut-down, the main window's
// handlers and the file commands.

#include <span>
#include <string>
#include <string_view>

#include "platform/ui/window_system.h"

extern WindowHandle main_window;

// The client area shows the editor at its top left; the editing area lies right of the key
// column.
constexpr int CLIENT_WIDTH = 700;
constexpr int CLIENT_HEIGHT = 432;
constexpr int EDITING_AREA_LEFT = 64;

// The track panel shows the song's edited track (its number, its button held down).
void ShowEditedTrack();
// Unmutes and unsolos every track (a new or opened song starts with all of them sounding) and
// shows it on the track panel's buttons.
void ClearTrackMutesShown();
// The player panel's read-out: the play position as measure and step within the measure.
void ShowPlayPosition(int measure, int step);

// Start-up up to the shown window (a QApplication must exist); 0 when the window could not
// be made.
int StartMurvane();
// Releases what is still held and deletes the windows.
void CloseMurvane();
// The program: start-up, the event loop, shut-down. Returns the exit code.
int RunMurvane(int argc, char** argv);

// The main window's events. A menu command is one of the shell's own or opens the dialog of
// its screen (app/screens.h).
void MainWindowCommand(int id);
void MainWindowClose();
void MainWindowDestroy();

// Ends the event loop (at once if it runs; before it starts if it does not yet).
void QuitLoop();
bool QuitRequested();
// What SIGTERM, SIGHUP, SIGINT and SIGQUIT do (app/exit_signals.h): the program ends as when
// its window is closed. Every event loop ends, a modal dialog's and a message box's included
// (they end as cancelled, a question as No), and so does every loop opened after it; a running
// export is cancelled.
void EndOnSignal();
// Sound, notes and bitmaps, released once. Every way the program ends comes here (closing the
// window, Exit, a signal) or, when Qt ends the process with exit() on losing its display, to
// the same steps registered with atexit; both keep a changed song first (KeepChangedSong,
// app/autosave.h), once nothing plays and while the song is still whole.
void ReleaseResources();

// Redraws the editor and invalidates the editing area.
void RedrawEditingArea();

// What the file dialogs give. The chosen path is in the song's `song_path`.
enum FileChoice : int {
  FILE_CANCELLED = 1,  // cancelled (or, for open, unreadable)
  FILE_EXISTS = 2,     // save: the name exists, so it is asked about before it is replaced
  FILE_READY = 3,      // save: the name is new; open: a regular file that can be read
};
int ChooseSaveFile(WindowHandle owner, const char* title);
int ChooseOpenFile(WindowHandle owner, const char* title);
// The question both ask about a song file name that does not exist yet.
std::string CreateFileQuestion(std::string_view path);
// Whether anything is under that name, readable or not: it is asked about before it is
// replaced.
bool NameExists(const std::string& path);

// Loads `file` (a readable regular file, else the access message) as Open does, and names the
// song `name` when it loaded; otherwise the song keeps the name `previous`. A changed song is
// kept first. 1 when loaded.
int OpenSongCopy(const std::string& file, const std::string& name, const std::string& previous);

void CommandNew();
void CommandOpen();
void CommandSave();
void CommandSaveAs();
void CommandExit();
// "音声書き出し...": the song into an audio file (app/export_command.cpp).
void CommandExportWav();
// "MIDI書き出し...": the song's notes into a MIDI file (app/midi_export_command.cpp).
void CommandExportMidi();
// "リミッター": the limiter on the mix, off or on again for the session, shown by its check
// mark (app/limiter_command.cpp). Each session starts with it on.
void CommandLimiter();
void StartSessionLimiter();

// A menu command the shell carries out itself.
struct ShellCommand {
  int id;
  void (*run)();
};
std::span<const ShellCommand> ShellCommands();

// A song named on the command line, opened as Open opens the file it is given: the access
// message for a file that cannot be read, the load's own message for one that is no song
// (the new song and its name then stay). Nothing happens without an argument.
void OpenCommandLineSong(int argc, char** argv);

#pragma once
// The main window and the program's run: start-up, the window's events, the table of the
// shell's own menu commands, and the run from start to end.

#include <span>

// Start-up up to the shown window (a QApplication must exist); 0 when the window could not
// be made.
int StartMurvane();
// Releases what is still held and deletes the windows.
void CloseMurvane();
// The program: start-up, the event loop, shut-down. Returns the exit code.
int RunMurvane(int argc, char** argv);

// The main window's events. A menu command is one of the shell's own or opens the dialog of
// its screen (app/screens/screens.h).
void MainWindowCommand(int id);
void MainWindowClose();
void MainWindowDestroy();

// A menu command the shell carries out itself.
struct ShellCommand {
  int id;
  void (*run)();
};
std::span<const ShellCommand> ShellCommands();

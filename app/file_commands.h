#pragma once
// The file commands of the menu (New, Open, Save, Save As, Exit), the two song file dialogs,
// and the song named on the command line.

#include <string>
#include <string_view>

#include "platform/ui/window_system.h"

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

// The song's name `name` is one no file of the song has been written under yet (an import
// gives the song one): while the song bears it, Save asks for the name as Save As does.
void NameWithoutFile(const std::string& name);

void CommandNew();
void CommandOpen();
void CommandSave();
void CommandSaveAs();
void CommandExit();

// A song named on the command line, opened as Open opens the file it is given: the access
// message for a file that cannot be read, the load's own message for one that is no song
// (the new song and its name then stay). Nothing happens without an argument.
void OpenCommandLineSong(int argc, char** argv);

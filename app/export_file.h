#pragma once
// The file choosing every export command shares: the save dialog opened on the song's name
// with the export's extension, then the refusals and the question, in this order: the song's
// own file (it would be lost under the export), a name this export cannot write, an existing
// file (replaced only after "上書きしますか？"; a new name is taken without the song files'
// creation question).

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window_system.h"

struct ExportFileDialog {
  const char* title;
  const std::vector<FileFilter>* filters;  // the first one is the one the dialog opens with
  const char* suffix;                      // "wav": a name typed without an extension gets it
  // Whether this export can write a file of that name, and what it says when it cannot;
  // nullptr takes every name.
  bool (*takes_name)(const std::string& path) = nullptr;
  const char* wrong_name_message = nullptr;
  const char* wrong_name_caption = nullptr;
  // The name its last folder is kept under between sessions (app/kept_settings.h); for "audio"
  // also the last extension, which replaces `suffix` in the name the dialog opens on.
  const char* kept_as = nullptr;
};

// The chosen file in `path`; false when the user cancelled or the name was refused.
bool ChooseExportFile(const ExportFileDialog& dialog, std::string& path);

// An export command from the menu: nothing while the song plays (the menu is disabled then;
// this is the guard); else the file as ChooseExportFile asks for it, then the passes in
// `passes_dialog` (a row of the table of screens), then `write(path, passes)` unless the
// dialog was cancelled or the program was asked to end meanwhile. The player panel stays
// disabled from the dialog to the end of the writing.
void RunExportCommand(const ExportFileDialog& dialog, const DialogTemplate& passes_dialog,
                      const std::function<void(const std::string& path, int passes)>& write);

// Whether `path` names the song's own file (or a link to it).
bool IsSongFile(const std::string& path);

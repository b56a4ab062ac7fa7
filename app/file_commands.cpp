// The file commands of the menu and the two file dialogs they use.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/autosave.h"
#include "app/event_loop.h"
#include "app/file_commands.h"
#include "app/file_texts.h"
#include "app/kept_settings.h"
#include "app/program_end.h"
#include "app/screens/player_panel.h"
#include "app/screens/track_panel.h"
#include "app/screens/windows.h"
#include "app/shell_texts.h"
#include "player/play_state.h"
#include "recovery/autosave_store.h"
#include "resources/templates.h"
#include "song/song.h"
#include "view/scroll.h"

namespace {

const std::vector<FileFilter>& SongFileFilters() {
  static const std::vector<FileFilter> filters = {
      {FILTER_SONG_LABEL, FILTER_SONG_PATTERN},
      {FILTER_ALL_LABEL, FILTER_ALL_PATTERN},
  };
  return filters;
}

// Only a regular file counts: opening a named pipe for reading would wait for a writer and
// freeze the program.
bool CanOpenForReading(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The name an import gave the song, until a file of that name is written.
std::string name_without_file;

bool SongNeedsName() {
  return !name_without_file.empty() && the_song.song_path == name_without_file;
}

// The file this program last wrote the song to or read it from, as an absolute path. A new
// song's name ("NewData.mrv" in the working folder) may already belong to another song (an
// earlier sketch saved under the same name), and 上書き保存 asks no question: it replaces
// such a file only once the user says so.
std::string file_of_song;

void NoteFileOfSong() {
  file_of_song = AbsolutePath(the_song.song_path);
}

bool DefaultNameHoldsAnotherSong() {
  return the_song.song_path == DEFAULT_SONG_PATH && NameExists(the_song.song_path) &&
         AbsolutePath(the_song.song_path) != file_of_song;
}

}  // namespace

void NameWithoutFile(const std::string& name) {
  name_without_file = name;
}

bool NameExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string CreateFileQuestion(std::string_view path) {
  return std::filesystem::path(path).filename().string() + MSG_CREATE_FILE;
}

namespace {

// The song file dialog of that kind, opened where songs were last chosen; false when cancelled.
// The chosen name becomes the song's.
bool PickSongFile(PromptKind kind, WindowHandle owner, const char* title) {
  std::string path = InKeptFolder("song", the_song.song_path, false);
  if (!ChooseFileName(kind, owner, title, SongFileFilters(), SONG_SUFFIX, path, CreateFileQuestion))
    return false;
  the_song.song_path = path;
  KeepFolderOf("song", path);
  return true;
}

}  // namespace

int ChooseSaveFile(WindowHandle owner, const char* title) {
  if (!PickSongFile(PromptKind::SAVE_FILE, owner, title)) return FILE_CANCELLED;
  return NameExists(the_song.song_path) ? FILE_EXISTS : FILE_READY;
}

int ChooseOpenFile(WindowHandle owner, const char* title) {
  if (!PickSongFile(PromptKind::OPEN_FILE, owner, title)) return FILE_CANCELLED;
  if (CanOpenForReading(the_song.song_path)) return FILE_READY;
  ShowMessage(owner, MSG_FILE_ACCESS, "");
  return FILE_CANCELLED;
}

void CommandNew() {
  // New asks nothing, so a changed song is kept before it goes; only when it cannot be kept is
  // the user asked before it is dropped.
  if (!KeepChangedSongBeforeDiscard()) return;
  the_song.song_path = DEFAULT_SONG_PATH;
  file_of_song.clear();
  the_song.InitDefaults();
  BeginNewSong();
  SeekPlayPosition(the_song, 0);
  ScrollSetMeasure(0);
  RedrawEditingArea();
  ShowPlayPosition(0, 0);
  // The new song edits track 0; say so rather than keep naming the old track.
  ShowEditedTrack();
  ClearTrackMutesShown();
  ShowMessage(main_window, MSG_INITIALISED, CAPTION_MESSAGE);
}

// A file that is not opened does not become the song's name: a following Save would
// otherwise replace it with the song that is still in the editor.
void CommandOpen() {
  const std::string previous = the_song.song_path;
  if (ChooseOpenFile(main_window, TITLE_OPEN) != FILE_READY) {
    the_song.song_path = previous;
    return;
  }
  const std::string chosen = the_song.song_path;
  OpenSongCopy(chosen, chosen, previous);
}

int OpenSongCopy(const std::string& file, const std::string& name, const std::string& previous) {
  // A changed song is kept, under its own name, before the load replaces it.
  the_song.song_path = previous;
  if (!KeepChangedSongBeforeDiscard()) return 0;
  the_song.song_path = file;
  if (!CanOpenForReading(file)) {
    ShowMessage(main_window, MSG_FILE_ACCESS, "");
    the_song.song_path = previous;
    return 0;
  }
  const int loaded = the_song.Load();
  if (loaded) {
    NoteFileOfSong();
    the_song.song_path = name;
    BeginNewSong();
    ClearTrackMutesShown();
  } else {
    the_song.song_path = previous;
  }
  RedrawEditingArea();
  return loaded;
}

void OpenCommandLineSong(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return;
  const std::string previous = the_song.song_path;
  the_song.song_path = argv[1];
  if (!CanOpenForReading(the_song.song_path)) {
    ShowMessage(main_window, MSG_FILE_ACCESS, "");
    the_song.song_path = previous;
    return;
  }
  if (the_song.Load())
    NoteFileOfSong();
  else
    the_song.song_path = previous;
  RedrawEditingArea();
}

void CommandSave() {
  // An imported song's name is no file of its yet: its first Save asks, as Save As.
  if (SongNeedsName()) {
    CommandSaveAs();
    return;
  }
  if (DefaultNameHoldsAnotherSong() && !AskYesNo(main_window, MSG_OVERWRITE, CAPTION_SAME_NAME))
    return;
  if (the_song.Save()) {
    MarkSongSaved();
    NoteFileOfSong();
  }
}

// A name whose file the user declined to replace does not become the song's name, so a
// following Save does not replace it without asking.
void CommandSaveAs() {
  const std::string previous = the_song.song_path;
  const int r = ChooseSaveFile(main_window, TITLE_SAVE_AS);
  if (r == FILE_CANCELLED) return;
  if (r == FILE_EXISTS && !AskYesNo(main_window, MSG_OVERWRITE, CAPTION_SAME_NAME)) {
    the_song.song_path = previous;
    return;
  }
  if (the_song.Save()) {
    MarkSongSaved();
    NoteFileOfSong();
    name_without_file.clear();
  }
}

void CommandExit() {
  if (!KeepChangedSongBeforeDiscard()) return;
  StopSequencer();
  QuitLoop();
  ReleaseResources();
}

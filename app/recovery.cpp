// The start-up question and the restore command.

#include "app/recovery.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/autosave.h"
#include "app/autosave_writer.h"
#include "app/recovery_session.h"
#include "app/recovery_texts.h"
#include "app/screens.h"
#include "app/shell.h"
#include "app/undo_commands.h"
#include "player/play_state.h"
#include "resources/templates.h"
#include "song/song.h"
#include "song/song_history.h"

namespace {

std::vector<KeptCopy> listed;

// The song file's modification time in ms; false when there is no such file.
bool FileTimeMs(const std::string& path, int64_t& ms) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  ms = int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return true;
}

std::string FolderToList() {
  const std::string folder = AutosaveFolder();
  return folder.empty() ? RecoveryFolder() : folder;
}

}  // namespace

bool CopyToRecover(const std::vector<KeptCopy>& copies, const std::vector<std::string>& ended,
                   KeptCopy& found) {
  for (const KeptCopy& c : copies) {  // newest first
    bool of_ended = false;
    for (const std::string& s : ended)
      of_ended = of_ended || s == c.info.session;
    if (!of_ended) continue;
    // Only the session's newest copy counts: it is the work the user was doing last.
    int64_t file_ms = 0;
    if (FileTimeMs(c.info.song_path, file_ms) && file_ms >= c.info.time_ms) return false;
    found = c;
    return true;
  }
  return false;
}

void OfferRecovery() {
  KeptCopyWriter* w = AutosaveWriter();
  if (!w) return;
  const std::vector<std::string> ended = ClaimEndedSessions(w->folder(), w->session());
  if (ended.empty()) return;
  KeptCopy copy;
  if (!CopyToRecover(ListKeptCopies(w->folder()), ended, copy)) return;
  if (AskYesNo(main_window, MSG_RESTORE_LAST_WORK, CAPTION_RESTORE)) RestoreKeptCopy(copy);
}

int RestoreKeptCopy(const KeptCopy& copy) {
  // One step, as Open is, begun before the song's name changes so that undo brings it back.
  BeginStep(the_song_history, the_song, StepKind::OPEN_SONG, WHOLE_SONG_PARTS);
  const int opened = OpenSongCopy(copy.file, copy.info.song_path, the_song.song_path);
  if (opened) {
    CommitStep(the_song_history, the_song);
    MarkSongKept();
  } else {
    CancelStep(the_song_history);
  }
  ShowUndoEntries();
  return opened;
}

void CommandRestore() {
  if (play_state.playing) return;  // the menu is disabled while playing; this is the guard
  listed = ListKeptCopies(FolderToList());
  if (listed.empty()) {
    ShowMessage(main_window, MSG_NOTHING_KEPT, CAPTION_RESTORE);
    return;
  }
  const int chosen = RunDialogScreen(DLGRESTORE);
  if (chosen >= 1 && size_t(chosen) <= listed.size()) {
    const KeptCopy copy = listed[size_t(chosen) - 1];
    RestoreKeptCopy(copy);
  }
  listed.clear();
}

const std::vector<KeptCopy>& ListedKeptCopies() {
  return listed;
}

std::string KeptCopyEntryText(const KeptCopy& copy) {
  const std::time_t t = std::time_t(copy.info.time_ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  const std::string name = std::filesystem::path(copy.info.song_path).filename().string();
  char text[512];
  std::snprintf(text, sizeof text, FORMAT_KEPT_COPY_ENTRY, name.c_str(), local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                copy.info.notes);
  return text;
}

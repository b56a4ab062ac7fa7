// The start-up question and the restore command.

#include "app/recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>

#include "app/autosave.h"
#include "app/file_commands.h"
#include "app/recovery_texts.h"
#include "app/screens/recovery_dialog.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "app/undo_commands.h"
#include "player/play_state.h"
#include "recovery/autosave_writer.h"
#include "recovery/recovery_session.h"
#include "resources/templates.h"
#include "song/song.h"
#include "song/song_history.h"
#include "song/song_messages.h"

namespace {

std::vector<KeptCopy> listed;

// The song file's modification time in ms; false when there is no such file.
bool FileTimeMs(const std::string& path, int64_t& ms) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  ms = int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return true;
}

// The name a copy is listed and offered by: its song's file name, or "不明".
std::string SongNameOf(const KeptCopy& copy) {
  if (!copy.known) return UNKNOWN_SONG_NAME;
  return std::filesystem::path(copy.info.song_path).filename().string();
}

// Still this user's own regular file, not a link (checked again when it is opened).
bool OwnKeptCopy(const std::string& file) {
  struct stat info;
  return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

std::string FolderToList() {
  const std::string folder = AutosaveFolder();
  return folder.empty() ? RecoveryFolder() : folder;
}

}  // namespace

std::vector<KeptCopy> CopiesToRecover(const std::vector<KeptCopy>& copies,
                                      const std::vector<std::string>& ended) {
  std::vector<KeptCopy> offers;
  std::set<std::string> songs_seen;
  for (const KeptCopy& c : copies) {  // newest first
    if (!c.known || std::find(ended.begin(), ended.end(), c.info.session) == ended.end()) continue;
    // Only a song's newest copy counts: it is the work the user was doing last.
    if (!songs_seen.insert(c.identity).second) continue;
    int64_t file_ms = 0;
    if (FileTimeMs(c.info.song_path, file_ms) && file_ms >= c.info.time_ms) continue;
    offers.push_back(c);
  }
  return offers;
}

std::string RecoveryQuestion(const KeptCopy& offered, int more) {
  const std::time_t t = std::time_t(offered.info.time_ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char line[600];
  std::snprintf(line, sizeof line, FORMAT_OFFERED_COPY, SongNameOf(offered).c_str(),
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, offered.info.notes);
  std::string text = std::string(MSG_RESTORE_LAST_WORK) + "\n" + line;
  if (more > 0) {
    char tail[200];
    std::snprintf(tail, sizeof tail, FORMAT_MORE_TO_RESTORE, more);
    text += std::string("\n") + tail;
  }
  return text;
}

void OfferRecovery() {
  KeptCopyWriter* w = AutosaveWriter();
  if (!w) return;
  const std::vector<std::string> ended = ClaimEndedSessions(w->folder(), w->session());
  if (ended.empty()) return;
  const std::vector<KeptCopy> offers = CopiesToRecover(ListKeptCopies(w->folder()), ended);
  if (offers.empty()) return;
  const std::string question = RecoveryQuestion(offers.front(), int(offers.size()) - 1);
  if (AskYesNo(main_window, question, CAPTION_RESTORE)) RestoreKeptCopy(offers.front());
}

int RestoreKeptCopy(const KeptCopy& copy) {
  // One step, as Open is, begun before the song's name changes so that undo brings it back.
  BeginStep(the_song_history, the_song, StepKind::OPEN_SONG, WHOLE_SONG_PARTS);
  // An unknown copy has no name of its own: it becomes a new song's.
  const std::string name = copy.known ? copy.info.song_path : std::string(DEFAULT_SONG_PATH);
  int opened = 0;
  if (OwnKeptCopy(copy.file))
    opened = OpenSongCopy(copy.file, name, the_song.song_path);
  else
    ShowMessage(main_window, MSG_FILE_ACCESS, "");
  if (opened) {
    CommitStep(the_song_history, the_song);
    MarkSongKept(copy.info.song_id);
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
  std::vector<std::string> entries;
  for (const KeptCopy& c : listed)
    entries.push_back(KeptCopyEntryText(c));
  SetRestoreEntries(std::move(entries));
  const int chosen = RunDialogScreen(DLGRESTORE);
  if (chosen >= 1 && size_t(chosen) <= listed.size()) {
    const KeptCopy copy = listed[size_t(chosen) - 1];
    RestoreKeptCopy(copy);
  }
  listed.clear();
}

std::string KeptCopyEntryText(const KeptCopy& copy) {
  const std::time_t t = std::time_t(copy.info.time_ms / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  const std::string name = SongNameOf(copy);
  char text[512];
  if (copy.known) {
    std::snprintf(text, sizeof text, FORMAT_KEPT_COPY_ENTRY, name.c_str(), local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  copy.info.notes);
  } else {
    std::snprintf(text, sizeof text, FORMAT_UNKNOWN_COPY_ENTRY, name.c_str(), local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  return text;
}

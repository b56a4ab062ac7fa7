/*
 * Settles where an export is written and, for menu commands, how many passes it plays, then hands
 * both to the caller's writer. The path string carries the dialog's suggestion in and the user's
 * choice out. Folder, extension and pass count start from the kept settings and are stored again
 * only once an answer is accepted.
 */
#include "app/export_file.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/event_loop.h"
#include "app/export_texts.h"
#include "app/file_commands.h"
#include "app/file_texts.h"
#include "app/kept_settings.h"
#include "app/screens/export_dialog.h"
#include "app/screens/screens.h"
#include "app/screens/windows.h"
#include "player/play_state.h"
#include "song/song.h"

bool IsSongFile(const std::string& path) {
  std::error_code ec;
  // Compares the files themselves, not the spelling of the paths; a name with no file behind it
  // counts as not the song's.
  return std::filesystem::equivalent(path, the_song.song_path, ec) && !ec;
}

bool ChooseExportFile(const ExportFileDialog& dialog, std::string& path) {
  const bool audio = dialog.kept_as && std::string_view(dialog.kept_as) == "audio";
  // Built by appending: GCC 12 warns falsely on "." + a string.
  const std::string extension =
      std::string(".").append(audio ? KeptExportExtension() : std::string(dialog.suffix));
  path = std::filesystem::path(the_song.song_path).replace_extension(extension).string();
  // `true` lets the kept folder replace the song's own: with /b kept, /a/tune.flac becomes
  // /b/tune.flac.
  if (dialog.kept_as) path = InKeptFolder(dialog.kept_as, path, true);
  for (;;) {
    if (!ChooseFileName(PromptKind::SAVE_FILE, main_window, dialog.title, *dialog.filters,
                        dialog.suffix, path))
      return false;
    if (IsSongFile(path)) {
      ShowMessage(main_window, MSG_OVER_SONG, CAPTION_EXPORT_ERROR);
      return false;
    }
    if (dialog.takes_name && !dialog.takes_name(path)) {
      ShowMessage(main_window, dialog.wrong_name_message, dialog.wrong_name_caption);
      return false;
    }
    // いいえ to replacing the file goes back to the file dialog, on the same name, for another.
    if (!NameExists(path) || AskYesNo(main_window, MSG_OVERWRITE, CAPTION_SAME_NAME)) {
      if (dialog.kept_as) KeepFolderOf(dialog.kept_as, path);
      if (audio) KeepExportExtension(path);
      return true;
    }
  }
}

void RunExportCommand(const ExportFileDialog& dialog, const DialogTemplate& passes_dialog,
                      const std::function<void(const std::string& path, int passes)>& write) {
  if (play_state.playing) return;
  std::string path;
  if (!ChooseExportFile(dialog, path)) return;
  // Every way out from here must reach the enabling call at the end, or the panel stays disabled.
  EnableWindow(player_panel, false);
  ShowExportPasses(KeptExportPasses());
  const int passes = RunDialogScreen(passes_dialog);
  // Kept even when a quit request then stops the writing.
  if (passes > 0) KeepExportPasses(passes);
  if (passes > 0 && !QuitRequested()) write(path, passes);
  EnableWindow(player_panel, true);
}

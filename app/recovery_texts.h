#pragma once
// The texts of recovery: the start-up question, the list of kept copies and its notice, and
// what the user is told when no copy can be kept (UTF-8). Why a copy could not be kept is
// said by the store itself (recovery/store_texts.h).

inline constexpr const char* MSG_RESTORE_LAST_WORK = "前回の作業を復元しますか？";
inline constexpr const char* CAPTION_RESTORE = "復元";
inline constexpr const char* MSG_NOTHING_KEPT = "復元できるデータはありません";
// A kept copy in the list: the song's name, when it was kept, the notes it uses.
inline constexpr const char* FORMAT_KEPT_COPY_ENTRY = "%s  %04d/%02d/%02d %02d:%02d:%02d  %d音譜";
// A copy whose side file is missing or unusable: only its time is known.
inline constexpr const char* UNKNOWN_SONG_NAME = "不明";
inline constexpr const char* FORMAT_UNKNOWN_COPY_ENTRY = "%s  %04d/%02d/%02d %02d:%02d:%02d";
// The start-up question's line about what it offers: name, month, day, hour, minute, notes.
inline constexpr const char* FORMAT_OFFERED_COPY = "%s（%d月%d日 %02d:%02d、音符 %d）";
// Added when more sessions left work behind than the one offered.
inline constexpr const char* FORMAT_MORE_TO_RESTORE = "ほかに%d件の作業を「復元...」から選べます";

// Once a session, when a copy could not be kept: the folder and the reason.
inline constexpr const char* FORMAT_CANNOT_KEEP =
    "変更の控えを保存できません。\n保存先: %s\n理由: "
    "%s\n\n保存するまで、変更はどこにも残りません。";
inline constexpr const char* CAPTION_CANNOT_KEEP = "Error (Autosave)";
// New, Open, 終了 and the close box, while the song's changes are neither saved nor kept.
inline constexpr const char* MSG_DISCARD_UNKEPT =
    "変更はどこにも保存されていません。破棄しますか？";
inline constexpr const char* CAPTION_DISCARD_UNKEPT = "確認";

#pragma once
// The texts of recovery: the start-up question, the list of kept copies and its notice
// (UTF-8).

inline constexpr const char* MSG_RESTORE_LAST_WORK = "前回の作業を復元しますか？";
inline constexpr const char* CAPTION_RESTORE = "復元";
inline constexpr const char* MSG_NOTHING_KEPT = "復元できるデータはありません";
// A kept copy in the list: the song's name, when it was kept, the notes it uses.
inline constexpr const char* FORMAT_KEPT_COPY_ENTRY = "%s  %04d/%02d/%02d %02d:%02d:%02d  %d音譜";

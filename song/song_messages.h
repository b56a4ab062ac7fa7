#pragma once
// The texts the song model shows to the user (UTF-8). The shell shows them too (app/file_texts.h
// includes this header); each screen's own texts are beside its procedure in app/.

inline constexpr const char* MSG_FILE_ACCESS = "ファイルにアクセスできません";
inline constexpr const char* MSG_FILE_UNUSABLE = "このファイルは使えません";
inline constexpr const char* CAPTION_SAVE = "Error (Save)";
// A save that failed for a reason the user can act on.
inline constexpr const char* MSG_SAVE_DISK_FULL = "ディスクがいっぱいで保存できません";
inline constexpr const char* MSG_SAVE_READ_ONLY = "読み取り専用（read-only）のため保存できません";
inline constexpr const char* CAPTION_LOAD = "Error (Load)";
inline constexpr const char* MSG_OUT_OF_MEMORY = "メモリが足りません。Murvane を終了します";
inline constexpr const char* CAPTION_MEMORY = "Error (Memory)";

#pragma once
// What the store of kept copies says itself (UTF-8): why a copy could not be kept, the reason
// the shell shows after the folder in its once-a-session notice.

// Why a copy could not be kept.
inline constexpr const char* REASON_NO_FOLDER =
    "保存先が決まりません（XDG_STATE_HOME も HOME もありません）";
inline constexpr const char* REASON_NOT_A_FOLDER = "フォルダではありません";
inline constexpr const char* REASON_LINK = "リンクです（本当のフォルダではありません）";
inline constexpr const char* REASON_OTHER_OWNER = "ほかのユーザーのフォルダです";
inline constexpr const char* REASON_NOT_PRIVATE = "ほかのユーザーも書き込めるフォルダです";
inline constexpr const char* REASON_READ_ONLY = "読み取り専用です（read-only）";
inline constexpr const char* REASON_DISK_FULL = "ディスクがいっぱいです";
inline constexpr const char* REASON_NO_PERMISSION = "書き込む権限がありません";
inline constexpr const char* REASON_MISSING = "フォルダがありません";
inline constexpr const char* REASON_WRITE_FAILED = "書き込めませんでした";

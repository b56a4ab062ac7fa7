#pragma once
// The texts of the exports' passes dialog (UTF-8); its labels are in its template.

inline constexpr const char* MSG_LOUDNESS_WRONG = "ラウドネスは-5～-30 LUFSにしてください";
inline constexpr const char* CAPTION_LOUDNESS = "ERROR(ラウドネス)";
inline constexpr const char* MSG_PASSES_WRONG = "ループ回数は1～99にしてください";
inline constexpr const char* CAPTION_PASSES = "ERROR(ループ回数)";

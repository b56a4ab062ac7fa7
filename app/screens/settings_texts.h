#pragma once
// The messages and captions of the song settings dialog (UTF-8), spelled as the user has
// always seen them. Its labels are in its template (resources/dialog_templates.cpp).

inline constexpr const char* MSG_WAIT_RANGE = "60～2000にしてください";
inline constexpr const char* CAPTION_WAIT = "ERROR(ウエイト)";
inline constexpr const char* MSG_LOOP_ORDER = "あたま＜おわり に設定してください";
inline constexpr const char* CAPTION_LOOP = "ERROR(リピート範囲)";
inline constexpr const char* MSG_FREQ_RANGE = "100～1900に設定";
inline constexpr const char* CAPTION_FREQ = "ERROR(周波数)";

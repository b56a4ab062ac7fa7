#pragma once
// The texts of the main window itself (UTF-8). The file dialogs' texts are in
// app/file_texts.h, each dialog's beside its procedure (app/*_texts.h), and what the song model
// shows itself in song/song_messages.h.

inline constexpr const char* MAIN_CAPTION = "Murvane";
inline constexpr const char* MSG_INITIALISED = "初期化しました";
// The caption of the program's notices.
inline constexpr const char* CAPTION_MESSAGE = "Message";

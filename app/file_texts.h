#pragma once
// The texts of the file dialogs and their questions (UTF-8), shared by the song's file
// commands and the WAV export. The file messages the song model shows itself are in
// song/song_messages.h.

#include "song/song_messages.h"

inline constexpr const char* TITLE_OPEN = "曲データの読み込み";
inline constexpr const char* TITLE_SAVE_AS = "別名で保存";
// After the file's name, for a song file that does not exist yet.
inline constexpr const char* MSG_CREATE_FILE = "\nこのファイルは存在しません。\n作成しますか？";
inline constexpr const char* MSG_OVERWRITE = "上書きしますか？";
inline constexpr const char* CAPTION_SAME_NAME = "同じ名前のファイルがあります";
inline constexpr const char* FILTER_SONG_LABEL = "MurvaneData[*.mrv]";
inline constexpr const char* FILTER_SONG_PATTERN = "*.mrv";
inline constexpr const char* FILTER_ALL_LABEL = "全ての形式 [*.*]";
inline constexpr const char* FILTER_ALL_PATTERN = "*.*";
inline constexpr const char* SONG_SUFFIX = "mrv";

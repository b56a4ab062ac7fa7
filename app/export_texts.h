#pragma once
// The texts of "音声書き出し..." (UTF-8): its file dialog, its progress window and its reports.
// The passes dialog's are beside it (app/screens/export_dialog_texts.h).

#include <vector>

#include "platform/ui/window_system.h"

inline constexpr const char* TITLE_EXPORT = "音声書き出し";
inline constexpr const char* FILTER_WAV_LABEL = "WAVE[*.wav]";
inline constexpr const char* FILTER_WAV_PATTERN = "*.wav";
// The formats the export writes, WAV first (the filter the dialog opens with).
inline const std::vector<FileFilter> EXPORT_FILTERS = {
    {FILTER_WAV_LABEL, FILTER_WAV_PATTERN},
    {"FLAC[*.flac]", "*.flac"},
    {"Ogg Vorbis[*.ogg]", "*.ogg"},
    {"Opus[*.opus]", "*.opus"},
    {"MP3[*.mp3]", "*.mp3"},
};
inline constexpr const char* WAV_SUFFIX = "wav";
inline constexpr const char* MSG_FORMAT_WRONG =
    "拡張子は.wav .flac .ogg .opus .mp3のどれかにしてください";
inline constexpr const char* CAPTION_FORMAT = "ERROR(拡張子)";
inline constexpr const char* MSG_OVERWRITE_STEMS =
    "トラックごとのファイルがあります。上書きしますか？";
inline constexpr const char* MSG_NO_STEMS = "音符のあるトラックがありません";
inline constexpr const char* MSG_EXPORTED = "書き出しました";
// "ゲーム用ループ" of a song without a loop range, or into MP3, which marks no loop.
inline constexpr const char* MSG_NO_LOOP = "ループ範囲がないのでゲーム用ループは書き出せません";
inline constexpr const char* MSG_LOOP_NOT_HELD =
    "MP3にはループ位置を書けません。.ogg .opus .flac .wavのどれかにしてください";
// The second line of the report: "ラウドネス -14.2 LUFS、トゥルーピーク -1.0 dBTP"; for stems
// "ラウドネス -28.9～-13.6 LUFS、トゥルーピーク最大 -8.5 dBTP". A third for stems left out:
// "音のないトラック 3、5 は書き出していません".
inline constexpr const char* LABEL_LOUDNESS = "ラウドネス ";
inline constexpr const char* LABEL_TRUE_PEAK = "、トゥルーピーク ";
inline constexpr const char* LABEL_HIGHEST_TRUE_PEAK = "、トゥルーピーク最大 ";
inline constexpr const char* RANGE_SEPARATOR = "～";
inline constexpr const char* TRACK_SEPARATOR = "、";
inline constexpr const char* LABEL_LEFT_OUT = "音のないトラック ";
// A loudness target the peaks kept out of reach: "目標の -5.0 LUFS には届きませんでした".
inline constexpr const char* LABEL_TARGET = "目標の ";
inline constexpr const char* LABEL_TARGET_SHORT = " LUFS には届きませんでした";
inline constexpr const char* LABEL_LEFT_OUT_END = " は書き出していません";
// Every track with notes was silent over the steps played: "トラック 3、5 は...".
inline constexpr const char* LABEL_TRACKS = "トラック ";
inline constexpr const char* MSG_NO_STEMS_SOUND =
    " は書き出す範囲で音が出ないので、書き出していません";
inline constexpr const char* CAPTION_EXPORT_ERROR = "Error (Export)";
inline constexpr const char* MSG_OVER_SONG = "曲データのファイルには書き出せません";
inline constexpr const char* MSG_TOO_LONG = "曲が長すぎてWAVファイルに書き出せません";
inline constexpr const char* MSG_WRITE_FAILED =
    "書き出しに失敗しました（ディスクの空きが足りないかもしれません）";
inline constexpr const char* MSG_SOUND_BUSY = "再生中は書き出せません";
inline constexpr const char* MSG_NO_SOUND = "音源を開けませんでした";
inline constexpr const char* MSG_EXPORT_FAILED = "書き出しに失敗しました";
inline constexpr const char* PROGRESS_LABEL = "書き出しています…";
inline constexpr const char* PROGRESS_CANCEL = "中止";

/*
 * Turns a failed MIDI import into what the user reads: CommandImportMidi shows the fixed texts
 * itself and asks MidiRefusalText for the sentence that fits the reader's error.
 */
#pragma once
// The texts of "MIDI読み込み...": its file dialog, its refusals and its closing report.

#include "player/midi_reader.h"

inline constexpr const char* TITLE_MIDI_IMPORT = "MIDI読み込み";
inline constexpr const char* CAPTION_MIDI_IMPORT_ERROR = "Error (MIDI)";
inline constexpr const char* MSG_MIDI_UNUSABLE = "このファイルは使えません";
// Shown alone when the import's result is NO_MEMORY, without the reader's reason below it.
inline constexpr const char* MSG_MIDI_NO_MEMORY = "メモリが足りません";

// Why the reader refused a file, after MSG_MIDI_UNUSABLE on a line of its own.
inline const char* MidiRefusalText(MidiReadError error) {
  // No default label, so a compiler that checks enum switches can point out an error added without
  // a text.
  switch (error) {
    case MidiReadError::NONE:
      return "";
    // The one reason shown by itself, under an empty caption.
    case MidiReadError::CANNOT_OPEN:
      return "ファイルにアクセスできません";
    case MidiReadError::TOO_LARGE:
      // The limit is written into the literal, as are 1024 tracks and the million events below, so
      // it must be changed by hand along with the reader's.
      return "16 MB を超えるファイルは読み込めません";
    case MidiReadError::NOT_MIDI:
      return "MIDI ファイルではありません";
    case MidiReadError::BAD_HEADER:
      return "MIDI ファイルのヘッダーが短すぎます";
    case MidiReadError::FORMAT_2:
      return "フォーマット 2 の MIDI ファイルは読み込めません";
    case MidiReadError::UNKNOWN_FORMAT:
      return "未知のフォーマットの MIDI ファイルです";
    case MidiReadError::SMPTE_TIME:
      return "SMPTE 時間の MIDI ファイルは読み込めません";
    case MidiReadError::NO_DIVISION:
      return "四分音符の分解能が 0 です";
    case MidiReadError::NO_TRACKS:
      return "トラックがありません";
    case MidiReadError::TOO_MANY_TRACKS:
      return "トラックが 1024 を超えています";
    case MidiReadError::CHUNK_TRUNCATED:
      return "ファイルがチャンクの途中で終わっています";
    case MidiReadError::CHUNK_PAST_END:
      return "チャンクの長さがファイルの残りを超えています";
    case MidiReadError::MISSING_TRACKS:
      return "ヘッダーの示すトラックがそろっていません";
    case MidiReadError::LONG_NUMBER:
      return "5 バイト以上の可変長数があります";
    case MidiReadError::NO_RUNNING_STATUS:
      return "ステータスのないデータでトラックが始まっています";
    case MidiReadError::BAD_STATUS:
      return "ファイルに置けないステータスバイトがあります";
    case MidiReadError::EVENT_PAST_END:
      return "イベントがトラックの終わりを越えています";
    case MidiReadError::TOO_MANY_EVENTS:
      return "イベントが 100 万を超えています";
    case MidiReadError::NO_MEMORY:
      return "メモリが足りません";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

#pragma once
// The texts of "MIDI書き出し..." (UTF-8): its file dialog and the reports of its own; the
// passes dialog's labels are in its template, the reports it shares with the WAV export in
// app/export_texts.h.

inline constexpr const char* TITLE_MIDI_EXPORT = "MIDI書き出し";
inline constexpr const char* FILTER_MIDI_LABEL = "MIDI[*.mid]";
inline constexpr const char* FILTER_MIDI_PATTERN = "*.mid";
inline constexpr const char* MIDI_SUFFIX = "mid";
inline constexpr const char* MSG_MIDI_TOO_LONG = "曲が長すぎてMIDIファイルに書き出せません";
inline constexpr const char* MSG_MIDI_BAD_TEMPO =
    "この曲のWaitと分割はMIDIファイルのテンポにできません";

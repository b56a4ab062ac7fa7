#pragma once
// The audio file formats an export writes, chosen by the output name's extension (without
// regard to case): what each is called, the rates it can hold, how long a file it can
// describe, and whether a quality setting applies to it.

#include <cstdint>
#include <optional>
#include <string>

enum class AudioFormat { WAV, FLAC, OGG_VORBIS, OPUS, MP3 };

struct AudioFormatInfo {
  AudioFormat format;
  const char* extension;  // ".wav", lower case
  const char* name;       // "WAV", "Ogg Vorbis", ...
  bool lossy;             // the quality setting applies
  uint64_t max_frames;    // the longest file the format can describe
};

// The extensions in the order they are offered, for messages: ".wav, .flac, .ogg, .opus, .mp3".
extern const char* const AUDIO_EXTENSIONS_TEXT;

// The lossy formats' quality: 0 (smallest file) to 10 (best sound).
constexpr int MIN_AUDIO_QUALITY = 0;
constexpr int MAX_AUDIO_QUALITY = 10;
constexpr int DEFAULT_AUDIO_QUALITY = 7;

// Largest number of frames a 16-bit stereo WAVE file's 32-bit sizes can describe.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;

// Every format, in the order of AudioFormat.
const AudioFormatInfo* AllAudioFormats(int& count);
const AudioFormatInfo& FormatInfo(AudioFormat format);

// The format `path`'s extension names, or none for any other extension (or none at all).
std::optional<AudioFormat> AudioFormatForPath(const std::string& path);

// Whether `format` can hold `rate` frames a second (every rate the mixer makes for WAV, FLAC
// and Ogg Vorbis; 48000 only for Opus; the nine MPEG rates for MP3).
bool FormatHoldsRate(AudioFormat format, int rate);
// The rates `format` holds, for a message: "48000" or "8000, 11025, ... and 48000"; empty when
// it holds every rate of the mixer.
std::string RatesText(AudioFormat format);

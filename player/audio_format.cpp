/*
 * Answers questions about the output formats from one constant table: a format's properties, the
 * format a file name asks for, and the sample rates it takes. BeginAudioFile checks the rate here
 * before it creates a file, and AppendAudioFile stops at the table's frame limit.
 */
#include "player/audio_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>

#include "platform/audio/mixer.h"

namespace {

// FLAC's stream header counts the samples in 36 bits; Ogg and MPEG streams have no bound a
// render could reach.
constexpr uint64_t FLAC_MAX_FRAMES = (uint64_t(1) << 36) - 1;
constexpr uint64_t STREAM_MAX_FRAMES = uint64_t(1) << 62;

// FormatInfo indexes this table with the enum's value, so the rows must stay in the enumerators'
// order.
const AudioFormatInfo FORMATS[] = {
    {AudioFormat::WAV, ".wav", "WAV", false, WAV_MAX_FRAMES},
    {AudioFormat::FLAC, ".flac", "FLAC", false, FLAC_MAX_FRAMES},
    {AudioFormat::OGG_VORBIS, ".ogg", "Ogg Vorbis", true, STREAM_MAX_FRAMES},
    {AudioFormat::OPUS, ".opus", "Opus", true, STREAM_MAX_FRAMES},
    {AudioFormat::MP3, ".mp3", "MP3", true, STREAM_MAX_FRAMES},
};

constexpr int OPUS_RATE = 48000;
// MPEG-1, MPEG-2 and MPEG-2.5 layer III.
constexpr int MP3_RATES[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

}  // namespace

// Written out by hand, so it has to change together with the extensions in FORMATS.
const char* const AUDIO_EXTENSIONS_TEXT = ".wav, .flac, .ogg, .opus, .mp3";

const AudioFormatInfo* AllAudioFormats(int& count) {
  count = int(std::size(FORMATS));
  return FORMATS;
}

const AudioFormatInfo& FormatInfo(AudioFormat format) {
  return FORMATS[int(format)];
}

// Only the last extension counts, in any case: "a.wav.FLAC" gives FLAC. A bare ".wav" has no
// extension and gives nullopt.
std::optional<AudioFormat> AudioFormatForPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The unsigned char keeps bytes above 127 from reaching tolower as negative values, which is
  // undefined.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const AudioFormatInfo& f : FORMATS)
    if (extension == f.extension) return f.format;
  return std::nullopt;
}

bool FormatHoldsRate(AudioFormat format, int rate) {
  // The mixer's range binds every format, including rates listed in MP3_RATES.
  if (rate < MIN_MIX_RATE || rate > MAX_MIX_RATE) return false;
  switch (format) {
    case AudioFormat::OPUS:
      return rate == OPUS_RATE;
    case AudioFormat::MP3:
      return std::find(std::begin(MP3_RATES), std::end(MP3_RATES), rate) != std::end(MP3_RATES);
    default:
      return true;
  }
}

std::string RatesText(AudioFormat format) {
  if (format == AudioFormat::OPUS) return std::to_string(OPUS_RATE);
  if (format != AudioFormat::MP3) return "";
  std::string text;
  for (size_t i = 0; i < std::size(MP3_RATES); ++i) {
    // With nine rates, i = 8 takes " and ", so the text ends "44100 and 48000".
    if (i > 0) text += i + 1 == std::size(MP3_RATES) ? " and " : ", ";
    text += std::to_string(MP3_RATES[i]);
  }
  return text;
}

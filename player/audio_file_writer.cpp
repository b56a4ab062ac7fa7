#include "player/audio_file_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "player/ogg_end_trim.h"

namespace {

constexpr int CHANNELS = 2;
// A long file is handed to the disk in pieces of this size while it is still being written, so
// that the sync at the end, which must wait for every byte, has little left to wait for.
constexpr uint64_t EARLY_WRITE_BYTES = 4u << 20;
// FLAC's effort, 0.0 (fastest) to 1.0 (smallest). The fastest keeps a FLAC export about as
// quick as a WAV one (bench/render: 1/590 of the song's length against 1/270 at the library's
// default) for files only about 4% larger.
constexpr double FLAC_COMPRESSION = 0.0;
// The temporary file's stream buffer: the encoder writes in pieces of a few KB.
constexpr size_t STREAM_BUFFER_BYTES = 1u << 16;

int SndfileFormat(AudioFormat format) {
  switch (format) {
    case AudioFormat::WAV:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::FLAC:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::OGG_VORBIS:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFormat::OPUS:
      return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case AudioFormat::MP3:
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

AudioFileWriter& Writer(void* user) {
  return *static_cast<AudioFileWriter*>(user);
}

// The encoder writes through the safe file's stream; the file is opened for writing only, so
// nothing is read back (no format asks to while it writes).
sf_count_t FileLength(void* user) {
  std::FILE* f = Writer(user).file.file;
  struct stat st;
  if (!f || std::fflush(f) != 0 || ::fstat(::fileno(f), &st) != 0) return -1;
  return sf_count_t(st.st_size);
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  std::FILE* f = Writer(user).file.file;
  if (!f || ::fseeko(f, off_t(offset), whence) != 0) return -1;
  return sf_count_t(::ftello(f));
}

sf_count_t Read(void*, sf_count_t, void*) {
  return 0;
}

sf_count_t Write(const void* data, sf_count_t count, void* user) {
  AudioFileWriter& w = Writer(user);
  if (count <= 0) return 0;
  if (!WriteSafeFile(w.file, data, size_t(count))) return 0;
  w.bytes_written += uint64_t(count);
  return count;
}

sf_count_t Tell(void* user) {
  std::FILE* f = Writer(user).file.file;
  return f ? sf_count_t(::ftello(f)) : -1;
}

SF_VIRTUAL_IO virtual_io = {FileLength, Seek, Read, Write, Tell};

// Opus's quality steps as the bit rates (kbit/s, stereo) Vorbis and MP3 reach at the same
// step. Measured on the dense three-minute song of bench/render (in brackets the tests' demo
// song looped to 3 minutes, at 0, 7 and 10):
//   quality       0    1    2    3    4    5    6    7    8    9   10
//   Ogg Vorbis   65   82  100  122  145  181  223  258  299  372  516  (32, 102, 192)
//   MP3          70   88  117  123  135  149  171  192  217  252  293  (46, 117, 177)
//   Opus         64   80   96  112  128  160  192  224  256  320  448  (53, 186, 367)
// Opus's encoder runs at a variable rate around its target, near it for dense music (365 for a
// target of 362 on the dense song) and below it for sparse (0.8 of it on the demo song). Before
// this table the library's own linear scale put quality 7 at 362 kbit/s.
constexpr int OPUS_KBITS[MAX_AUDIO_QUALITY + 1] = {64,  80,  96,  112, 128, 160,
                                                   192, 224, 256, 320, 448};
// libsndfile sets Opus's target from the compression level L as 12 + 500 (1 - L) kbit/s for
// two channels (6 to 256 kbit/s a channel).
constexpr double OPUS_LEVEL_KBITS_MIN = 12.0, OPUS_LEVEL_KBITS_SPAN = 500.0;

// Quality 0..10 as the library's compression level (0.0 best .. 1.0 smallest); for Opus the
// level whose target is the table's rate. The MP3
// encoder runs at a variable bitrate (the library's default mode for it, asked for all the
// same; its answer to that request is not a success flag) and takes levels below 1 only.
bool SetQuality(SNDFILE* sound, AudioFormat format, int quality) {
  if (format == AudioFormat::FLAC) {
    double level = FLAC_COMPRESSION;
    return sf_command(sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
  }
  if (!FormatInfo(format).lossy) return true;
  quality = std::clamp(quality, MIN_AUDIO_QUALITY, MAX_AUDIO_QUALITY);
  double level = 1.0 - quality / double(MAX_AUDIO_QUALITY);
  if (format == AudioFormat::OPUS)
    level = 1.0 - (OPUS_KBITS[quality] - OPUS_LEVEL_KBITS_MIN) / OPUS_LEVEL_KBITS_SPAN;
  if (format == AudioFormat::MP3) {
    int mode = SF_BITRATE_MODE_VARIABLE;
    sf_command(sound, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    level = std::min(level, 0.99);
  }
  return sf_command(sound, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
}

// A WAV file's loop is a `smpl` chunk in its header, written by the encoder: it must be asked
// for before the first frame. The other formats' loops are tags, written at the end.
bool SetWavLoop(SNDFILE* sound, AudioFormat format, const AudioTags& tags) {
  if (format != AudioFormat::WAV || !tags.loop) return true;
  SF_INSTRUMENT instrument = {};
  instrument.gain = 1;
  instrument.basenote = 60;  // middle C: the file is played at its own pitch
  instrument.velocity_hi = 127;
  instrument.key_hi = 127;
  instrument.loop_count = 1;
  instrument.loops[0].mode = SF_LOOP_FORWARD;
  // The library's end is exclusive (it writes the chunk's inclusive last frame); 0 repeats
  // for ever.
  instrument.loops[0].start = unsigned(tags.loop->start);
  instrument.loops[0].end = unsigned(tags.loop->start + tags.loop->length);
  instrument.loops[0].count = 0;
  return sf_command(sound, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
}

// An Opus loop's first frames, kept as they go by (at most two packets' worth, the longest
// continuation).
void KeepLoopHead(AudioFileWriter& w, const int16_t* interleaved_stereo, size_t frames) {
  if (w.format != AudioFormat::OPUS || !w.tags.loop) return;
  const uint64_t start = w.tags.loop->start;
  const uint64_t end = start + std::min(w.tags.loop->length, 2 * OPUS_PACKET_SAMPLES);
  const uint64_t from = std::max(start, w.frames), to = std::min(end, w.frames + frames);
  for (uint64_t f = from; f < to; ++f)
    w.loop_head.insert(w.loop_head.end(), interleaved_stereo + 2 * (f - w.frames),
                       interleaved_stereo + 2 * (f - w.frames) + 2);
}

// An Opus file whose end is a loop's end goes on into the loop's start, as a player plays it,
// for as many samples as the stream's end trim can cut off again; the encoder would otherwise
// pad the end with silence and spread that step over the loop's last samples. The samples it
// wrote on (not counted in the file's frames), or 0.
uint64_t ContinueIntoTheLoop(AudioFileWriter& w) {
  if (w.format != AudioFormat::OPUS || !w.tags.loop || w.loop_head.empty() ||
      w.tags.loop->start + w.tags.loop->length != w.frames || std::fflush(w.file.file) != 0)
    return 0;
  const int pre_skip = OggOpusPreSkip(::fileno(w.file.file));
  const uint64_t samples = pre_skip < 0 ? 0 : OpusContinuationSamples(w.frames, pre_skip);
  const size_t head_frames = w.loop_head.size() / 2;
  std::vector<int16_t> next;
  for (uint64_t i = 0; i < samples; ++i) {
    const size_t f = size_t(i % head_frames);
    next.insert(next.end(), w.loop_head.begin() + long(2 * f),
                w.loop_head.begin() + long(2 * f + 2));
  }
  if (samples > 0 && sf_writef_short(static_cast<SNDFILE*>(w.sound), next.data(),
                                     sf_count_t(samples)) != sf_count_t(samples)) {
    w.failed = true;
    return 0;
  }
  return samples;
}

// Starts the disk's write-back of what was written since the last time, every few MB.
void HandToDisk(AudioFileWriter& w) {
  if (w.bytes_written - w.handed_to_disk < EARLY_WRITE_BYTES) return;
  if (std::fflush(w.file.file) != 0) return;  // shows again at the final sync
  const off_t end = ::ftello(w.file.file);
  if (end > off_t(w.handed_to_disk))
    ::sync_file_range(::fileno(w.file.file), off64_t(w.handed_to_disk),
                      off64_t(end - off_t(w.handed_to_disk)), SYNC_FILE_RANGE_WRITE);
  w.handed_to_disk = w.bytes_written;
}

// Ends the encoder's stream (its last blocks and the header's sizes); false if that failed.
bool CloseSound(AudioFileWriter& w) {
  if (!w.sound) return true;
  SNDFILE* sound = static_cast<SNDFILE*>(w.sound);
  w.sound = nullptr;
  const bool ok = sf_error(sound) == SF_ERR_NO_ERROR;
  return sf_close(sound) == 0 && ok && !w.file.failed;
}

}  // namespace

int BeginAudioFile(AudioFileWriter& w, const std::string& path, AudioFormat format, int rate,
                   int quality, const AudioTags& tags) {
  w = AudioFileWriter{};
  w.format = format;
  w.tags = tags;
  if (!FormatMarksLoop(format)) w.tags.loop.reset();
  w.rate = rate;
  w.failed = true;
  if (!FormatHoldsRate(format, rate) || !BeginSafeFile(w.file, path)) return 0;
  std::setvbuf(w.file.file, nullptr, _IOFBF, STREAM_BUFFER_BYTES);
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = CHANNELS;
  info.format = SndfileFormat(format);
  SNDFILE* sound = sf_open_virtual(&virtual_io, SFM_WRITE, &info, &w);
  w.sound = sound;
  if (!sound || !SetQuality(sound, format, quality) || !SetWavLoop(sound, format, w.tags)) {
    AbortAudioFile(w);
    return 0;
  }
  w.failed = false;
  return 1;
}

int AppendAudioFile(AudioFileWriter& w, const int16_t* interleaved_stereo, size_t frames) {
  if (w.failed) return 0;
  if (w.frames + frames > FormatInfo(w.format).max_frames) {
    w.failed = true;
    return 0;
  }
  SNDFILE* sound = static_cast<SNDFILE*>(w.sound);
  sf_count_t written;
  if (w.format == AudioFormat::MP3) {
    // The library's MP3 encoder garbles 16-bit samples (loud noise where there is silence) and
    // takes floats correctly; every 16-bit value is exact as a float.
    w.as_float.resize(frames * CHANNELS);
    for (size_t i = 0; i < w.as_float.size(); ++i)
      w.as_float[i] = float(interleaved_stereo[i]) * (1.0f / 32768.0f);
    written = sf_writef_float(sound, w.as_float.data(), sf_count_t(frames));
  } else {
    written = sf_writef_short(sound, interleaved_stereo, sf_count_t(frames));
  }
  if (written != sf_count_t(frames) || w.file.failed) {
    w.failed = true;
    return 0;
  }
  KeepLoopHead(w, interleaved_stereo, frames);
  w.frames += frames;
  HandToDisk(w);
  return 1;
}

int CompleteAudioFile(AudioFileWriter& w) {
  const uint64_t continuation = w.failed ? 0 : ContinueIntoTheLoop(w);
  const bool closed = CloseSound(w);
  if (continuation > 0 && closed && !w.failed &&
      (std::fflush(w.file.file) != 0 || !TrimOggEnd(::fileno(w.file.file), continuation)))
    w.failed = true;
  // The tags go over the finished stream through a descriptor of their own; the encoder's
  // buffered bytes must be in the file first.
  const bool tagged = closed && !w.failed && std::fflush(w.file.file) == 0 &&
                      WriteAudioTags(::fileno(w.file.file), w.format, w.tags);
  if (w.failed || !tagged) {
    AbortAudioFile(w);
    return 0;
  }
  if (!CompleteSafeFile(w.file)) {
    w.failed = true;
    return 0;
  }
  return 1;
}

int FinishAudioFile(AudioFileWriter& w) {
  if (!CompleteAudioFile(w)) return 0;
  if (!PlaceSafeFile(w.file)) {
    w.failed = true;
    return 0;
  }
  return 1;
}

void AbortAudioFile(AudioFileWriter& w) {
  if (w.sound) sf_close(static_cast<SNDFILE*>(w.sound));  // its last writes may fail: no matter
  w.sound = nullptr;
  AbortSafeFile(w.file);
  w.failed = true;
}

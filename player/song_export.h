#pragma once
// Export of a song to a 16-bit stereo audio file (WAV, FLAC, Ogg Vorbis, Opus or MP3, by the
// name's extension: player/audio_format.h), or to one file per track, as Play from measure 0
// would sound it: from
// step 0 to the loop end, then the loop range `passes` - 1 more times; then the voices ring
// out (melody voices released as the player's stop does, drums to their end, at most
// EXPORT_RING_OUT_SECONDS). The command-line program and the menu command both call this,
// so they write the same samples for the same song and passes.
//
// The export starts the sound engine afresh for itself, offline at the asked rate, and builds
// every track's voice from the song's settings, so that whatever sounded before (a preview,
// an earlier play's pan and volume) cannot leak into the file. It runs only while no live play
// runs and no audio output is open (the caller closes the output and reopens it afterwards);
// it leaves the engine open offline with the song's voices built. It runs on the thread that
// consumes the sequencer's read-out (the GUI thread in the program) and discards the
// read-out records its steps leave.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/mixer.h"
#include "platform/audio/peak_limiter.h"
#include "player/audio_format.h"
#include "player/loudness_meter.h"
#include "player/track_mute.h"

struct Song;

constexpr int EXPORT_MIN_PASSES = 1;
constexpr int EXPORT_MAX_PASSES = 99;
constexpr int EXPORT_RING_OUT_SECONDS = 2;
// The integrated loudness an export may be brought to (ExportOptions::loudness_target), LUFS.
constexpr double EXPORT_MIN_LOUDNESS = -30;
constexpr double EXPORT_MAX_LOUDNESS = -5;

enum class ExportResult {
  OK,
  BAD_REQUEST,     // passes, rate, quality or loudness target out of range
  UNKNOWN_FORMAT,  // the output's extension names no format the export writes
  RATE_NOT_HELD,   // the format cannot hold the rate (Opus: 48000 only; MP3: the MPEG rates)
  TOO_LONG,        // more frames than a file of the format can describe
  SOUND_BUSY,      // a live play or an audio output runs
  NO_SOUND,        // the mixer could not be opened at the rate
  CANNOT_CREATE,   // the output file could not be started (folder, permissions)
  WRITE_FAILED,    // writing or committing the file failed (a full disk)
  CANCELLED,       // the progress callback or RequestExportCancel asked to stop
  NO_STEMS,        // stems asked of a song whose sounding tracks hold no note
  NO_LOOP,         // a game's loop asked of a song whose loop range is not played
  LOOP_NOT_HELD,   // a game's loop asked of a format that marks no loop (MP3)
};

struct ExportOptions {
  int passes = 1;
  int rate = DEFAULT_MIX_RATE;
  // The lossy formats' quality, MIN_AUDIO_QUALITY..MAX_AUDIO_QUALITY; the lossless ones
  // ignore it.
  int quality = DEFAULT_AUDIO_QUALITY;
  // The tracks that sound (track_mute.h); the others play as if they were empty, and their
  // events do not lengthen a song without a loop. The session's mute and solo are not
  // touched: the export sets this mask for its own play and puts the session's back.
  TrackMask sounding_tracks = ALL_TRACKS;
  // The mix goes through the limiter (platform/audio/limiter.h) instead of clipping at full
  // scale. Either way frame n of the file is frame n of the mix: the limiter's delay is
  // rendered on at the end and dropped at the start. The mixer's own setting is put back
  // after the export.
  bool limit = true;
  // The limiter's ceiling in dB of true peak (platform/audio/peak_limiter.h), -6 to 0.
  double ceiling_db = LIMITER_DEFAULT_CEILING_DB;
  // When set, the whole mix is scaled before the limiter so that the file's integrated
  // loudness is this (EXPORT_MIN_LOUDNESS..EXPORT_MAX_LOUDNESS LUFS): the export renders the
  // mix, measures it and corrects the gain until it lies within 0.02 LU (a few renders; the
  // limiter takes some loudness off a loud mix), or as near as 8 renders and at most 60 dB
  // reach. Stems get the gain the mix gets. Unset, the mix is not touched.
  std::optional<double> loudness_target;
  // Stems: how many files are encoded at once; 0 for one per core. The files are the same
  // bytes however many.
  int stem_threads = 0;
  // The file's title tag (player/audio_tags.h; none when empty); a stem's is this with its
  // track's number ("Song-03"). Every file also names Murvane and its version.
  std::string title;
  // A game's loop (passes must be 1): the file is the intro (the frames before the loop start)
  // and then one pass of the loop as it sounds from its second pass on (the frames of the
  // second pass of a longer render, so the tails of the notes sounding at the loop end are in
  // its start), with no ring-out, and the loop is marked (player/audio_tags.h). The first loop
  // start thereby has the loop end's tails, not the intro's. Stems are each marked alike.
  bool game_loop = false;
  // Called between pieces of the render with the frames done and the frames of the stepped
  // part (the ring-out is not counted in either; for stems, of every track's render in turn);
  // returning false cancels the export.
  std::function<bool(uint64_t done, uint64_t total)> progress;
};

// 1 when the song's loop range is played: its start lies before its end, and step 0 lies
// before its end (a play started at or beyond the loop end never loops).
int SongLoops(const Song& song);

// A loudness target as typed: a sign, one or two digits and at most one decimal ("-14",
// "-23.5"), from EXPORT_MIN_LOUDNESS to EXPORT_MAX_LOUDNESS. false for anything else.
bool ParseLoudnessTarget(std::string_view text, double& lufs);

// Steps the export plays from step 0. With a loop: the loop end, plus `passes` - 1 times the
// loop range. Without: through the last event, a melody note with its whole length (0 for a
// song without events at or after step 0), counting only the `sounding` tracks' events.
uint64_t ExportSteps(const Song& song, int passes, TrackMask sounding = ALL_TRACKS);

// Rebuilds every track's voice from the song's settings, in track order (melody 0..7, then
// drums 0..7). The mixer must be open.
void BuildSongVoices(const Song& song);

// Asks the export that runs now, and every later one, to stop at its next piece with
// CANCELLED, writing nothing, until ClearExportCancel. Only sets a lock-free flag, so a signal
// handler on any thread may call it: a signal that ends the program thereby ends an export
// that is running, and one that had not started yet writes nothing.
void RequestExportCancel();
void ClearExportCancel();
bool ExportCancelRequested();

// Renders the export into `path` in the format its extension names, written safely: on any
// result other than OK the target is untouched and no temporary file is left.
// `frames_written` (when given) receives the length of the file in frames; `loudness` (when
// given) the loudness and true peak of the samples written (after the limiter), measured as
// they are written.
ExportResult ExportSongToFile(const Song& song, const std::string& path,
                              const ExportOptions& options, uint64_t* frames_written = nullptr,
                              Loudness* loudness = nullptr);

// The stem of `track` beside `path`: "-NN" (the track's two-digit number) before the
// extension, "out.wav" -> "out-03.wav".
std::string StemPath(const std::string& path, int track);
// The tracks that get a stem: those of `sounding` that hold at least one note.
TrackMask StemTracks(const Song& song, TrackMask sounding);

// What a stems export reports beside its files.
struct StemsReport {
  // Tracks that hold a note but make no sound within the exported steps (every note beyond
  // them, for instance), so they got no file.
  TrackMask left_out = 0;
  // Each written stem's loudness and true peak (the others unmeasured).
  Loudness loudness[TRACK_COUNT];
};

// One file per track of StemTracks(song, options.sounding_tracks) that sounds, at
// StemPath(path, t), in the format `path`'s extension names. Each holds exactly that track's
// part of the mix ExportSongToFile would write: the track rendered alone (the others muted, so
// they still follow their pan and volume), over the mix's steps and padded to the mix's
// length, so every stem is as long as the mix and the stems added up are the mix. A track
// whose render is silent throughout gets no file (NO_STEMS when none sounds). The tracks
// render one after another and are encoded on up to `options.stem_threads` threads at once.
// All or nothing: on any result other than OK no stem is left and every existing file is
// untouched. `stems_written` (when given) receives the tracks written, `frames_written` each
// file's length, `report` the tracks left out and (measured only when given) each stem's
// loudness.
ExportResult ExportSongStems(const Song& song, const std::string& path,
                             const ExportOptions& options, TrackMask* stems_written = nullptr,
                             uint64_t* frames_written = nullptr, StemsReport* report = nullptr);

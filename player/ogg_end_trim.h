#pragma once
// Ogg Opus end trimming: the last page's granule position may stand below the samples its
// packets decode to, and decoders then drop the rest. A writer can so encode a continuation of
// the sound after its end (an encoder otherwise pads the end with silence, which spreads its
// error over the last samples kept) and cut it off again.

#include <cstdint>

// Opus packets as libsndfile writes them: 20 ms at 48 kHz.
constexpr uint64_t OPUS_PACKET_SAMPLES = 960;
// Shorter continuations are not worth it: the codec's window overlap is 2.5 ms.
constexpr uint64_t OPUS_MIN_CONTINUATION = 120;

// The pre-skip of the Ogg Opus stream in the file `fd` (from its identification header on the
// first page), or -1 when the file does not begin with one.
int OggOpusPreSkip(int fd);

// How many samples to encode after the `frames` kept of a stream with `pre_skip`: to the end of
// the packet that holds the last sample kept, and a packet more when that leaves less than
// OPUS_MIN_CONTINUATION (the cut then reaches back into the last packet but one).
uint64_t OpusContinuationSamples(uint64_t frames, int pre_skip);

// Lowers the granule position of the stream's last page (its end-of-stream page) by `samples`
// and rewrites its checksum. A trim must not reach back past the granule position of the page
// before (decoders refuse the stream), so where it would, the last pages are joined into one
// (at most 255 segments) until it does not. False when the file ends in no such page, the pages
// cannot be joined far enough, or a read or write failed.
bool TrimOggEnd(int fd, uint64_t samples);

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

// How many samples may follow the `frames` kept of a stream with `pre_skip` and still be cut off:
// up to the end of the packet that holds the last sample kept, so that every sample cut lies in
// the last packet (an end trim must not reach back past the previous page's granule position,
// and the last packet may be alone on its page). 0 when that is less than OPUS_MIN_CONTINUATION.
uint64_t OpusContinuationSamples(uint64_t frames, int pre_skip);

// Lowers the granule position of the stream's last page (its end-of-stream page) by `samples`
// and rewrites its checksum. False when the file ends in no such page or a read or write failed.
bool TrimOggEnd(int fd, uint64_t samples);

#pragma once
// A short audible test of a key on any track, for the editor and the panels. It returns at
// once: a drum sample plays out by itself, and a melody preview loops for 80 ms of audio and
// then lets its pass run out, scheduled on the audio clock. A new preview of the same buffer
// (or any later play of it) cancels the pending release.

constexpr int PREVIEW_MS = 80;
constexpr int PREVIEW_LEVEL = -760;  // hundredths of a dB; stays on the buffer afterwards

// Track 0..15; other tracks, keys above 95 and absent buffers do nothing. freq_adjust applies
// to melody tracks only. Melody previews always use copy 0 and leave the voice's
// sounding_key and alt_index alone; the pitch stays on all sixteen buffers. A melody track that
// is sounding a note of the song is left alone: the preview does nothing there.
void PreviewNote(int key, int track, int freq_adjust);

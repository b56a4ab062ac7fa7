#pragma once
// One track's event list as plain records in list order, and the compact form the undo
// history keeps them in. Nothing here touches a pool's memory other than to write entries.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/song.h"

// One listed event without its links. Eight bytes, no padding, so records compare cheaply.
struct EventRecord {
  int32_t pos = 0;
  uint8_t length = 0;
  uint8_t key = UNSET;
  uint8_t volume = UNSET;
  uint8_t pan = UNSET;

  bool operator==(const EventRecord&) const = default;
};
static_assert(sizeof(EventRecord) == 8);

// Reads `track`'s list into `out` (cleared first), in list order.
void ReadTrackList(const Track& track, std::vector<EventRecord>& out);

// Reads the events of `track` at positions `first` .. `last` into `out` (cleared first), in
// list order, from one pass over the pool: no walk along the list from its head. Sets
// `*before` to the listed event right before the stretch when the stretch holds events (null
// when it starts the list) and returns true; returns false for an empty stretch, where that
// event is not known.
bool ReadTrackStretch(const Track& track, int64_t first, int64_t last,
                      std::vector<EventRecord>& out, const NoteEvent** before);

// Reads the events after `before` (from the head when it is null) up to position `last` into
// `out`, walking the list. `before` must still be listed.
void ReadTrackStretchAfter(const Track& track, const NoteEvent* before, int64_t last,
                           std::vector<EventRecord>& out);

// Makes records[0..n) the list of `track` in pool entries 0..n-1 and frees every other entry,
// as loading a song does. The caller has checked the records with `IsValidTrackList`.
void WriteTrackList(Track& track, const EventRecord* records, size_t n);

// True when records[0..n) can be the list of a pool of `capacity` entries: positions strictly
// ascending, no length 0, keys and pans in range or UNSET.
bool IsValidTrackList(const EventRecord* records, size_t n, size_t capacity);

// Appends the compact form of records[0..n) to `out`. Each record is one variable-length
// number, the step from the previous position shifted left by four with a bit for each of
// length, key, volume and pan that differs from the previous record, followed by the bytes of
// those that differ. A run of notes one step apart that differ only in key takes two bytes a
// note; no record takes more than ten.
void EncodeRecords(const EventRecord* records, size_t n, std::vector<uint8_t>& out);

// Appends the `n` records encoded at `bytes` to `out`; returns the number of bytes read.
size_t DecodeRecords(const uint8_t* bytes, size_t n, std::vector<EventRecord>& out);

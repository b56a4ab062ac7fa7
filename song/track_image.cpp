/*
 * Moves a track's events between three forms: the linked list inside its pool, a flat array of
 * records in position order, and a compact byte string. The Read functions flatten the list or a
 * stretch of it, WriteTrackList lays records back into the pool, and EncodeRecords and
 * DecodeRecords are exact inverses that store each record as its difference from the one before.
 * WriteTrackList trusts its input, so IsValidTrackList has to be asked first.
 */
#include "song/track_image.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// These bits sit below the position step in each record's varint, so FLAG_BITS must cover them
// all.
constexpr unsigned LENGTH_DIFFERS = 1;
constexpr unsigned KEY_DIFFERS = 2;
constexpr unsigned VOLUME_DIFFERS = 4;
constexpr unsigned PAN_DIFFERS = 8;
constexpr int FLAG_BITS = 4;

// What a record is compared with before the first one: a one-step lane event at step 0.
constexpr EventRecord START_RECORD{0, 1, UNSET, UNSET, UNSET};

// Writes seven bits per byte, lowest first, with the top bit set on all but the last byte: 300
// becomes 0xAC 0x02.
void PutVarint(uint64_t v, std::vector<uint8_t>& out) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

// Leaves `p` just after the number. No end is passed, so the bytes must hold a complete varint.
uint64_t GetVarint(const uint8_t*& p) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t b = *p++;
    v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return v;
  }
}

}  // namespace

void ReadTrackList(const Track& track, std::vector<EventRecord>& out) {
  out.clear();
  for (const NoteEvent* e = track.head; e; e = e->next)
    out.push_back({e->pos, e->length, e->key, e->volume, e->pan});
}

bool ReadTrackStretch(const Track& track, int64_t first, int64_t last,
                      std::vector<EventRecord>& out, const NoteEvent** before) {
  out.clear();
  const int64_t lo = std::max<int64_t>(first, std::numeric_limits<int32_t>::min());
  if (lo > last) return false;
  // One unsigned comparison per entry: pos - lo wraps for a pos before `lo`. A free entry has
  // length 0 and is skipped.
  const uint32_t span = uint32_t(std::min<int64_t>(last - lo, UINT32_MAX));
  const uint32_t base = uint32_t(int32_t(lo));
  const NoteEvent* first_in = nullptr;
  for (const NoteEvent* e = track.pool.begin(); e != track.pool.end(); ++e) {
    // With a stretch of 10..20 the span is 10: position 15 gives 5 and is taken, while position 9
    // wraps to 4294967295 and is not.
    if (uint32_t(e->pos) - base <= span && e->length != 0) {
      out.push_back({e->pos, e->length, e->key, e->volume, e->pan});
      if (!first_in || e->pos < first_in->pos) first_in = e;
    }
  }
  // Positions are unique on a list, so the order by position is the list order.
  // A pool written by a load or an undo holds its list in order, so there is rarely any sorting.
  const auto by_pos = [](const EventRecord& a, const EventRecord& b) { return a.pos < b.pos; };
  if (!std::is_sorted(out.begin(), out.end(), by_pos)) std::sort(out.begin(), out.end(), by_pos);
  // `*before` is written only when an event was found; on false the caller's pointer keeps its old
  // value.
  if (!first_in) return false;
  *before = first_in->prev;
  return true;
}

void ReadTrackStretchAfter(const Track& track, const NoteEvent* before, int64_t last,
                           std::vector<EventRecord>& out) {
  out.clear();
  for (const NoteEvent* e = before ? before->next : track.head; e && e->pos <= last; e = e->next)
    out.push_back({e->pos, e->length, e->key, e->volume, e->pan});
}

void WriteTrackList(Track& track, const EventRecord* records, size_t n) {
  NoteEvent* pool = track.pool.begin();
  for (size_t i = 0; i < n; ++i) {
    const EventRecord& r = records[i];
    pool[i] = NoteEvent{i > 0 ? &pool[i - 1] : nullptr,
                        i + 1 < n ? &pool[i + 1] : nullptr,
                        r.pos,
                        r.length,
                        r.key,
                        r.volume,
                        r.pan};
  }
  // Entries past the new list are reset, so nothing of the previous list stays behind in the pool.
  for (NoteEvent* e = pool + n; e < track.pool.end(); ++e)
    *e = NoteEvent{};
  track.head = n > 0 ? pool : nullptr;
}

bool IsValidTrackList(const EventRecord* records, size_t n, size_t capacity) {
  if (n > capacity) return false;
  for (size_t i = 0; i < n; ++i) {
    const EventRecord& r = records[i];
    if (r.length == 0 || (r.key != UNSET && r.key >= KEY_COUNT) ||
        (r.pan != UNSET && r.pan > PAN_MAX))
      return false;
    // Positions must rise strictly, so two events on one step are refused. Negative positions
    // pass.
    if (i > 0 && r.pos <= records[i - 1].pos) return false;
  }
  return true;
}

void EncodeRecords(const EventRecord* records, size_t n, std::vector<uint8_t>& out) {
  EventRecord prev = START_RECORD;
  for (size_t i = 0; i < n; ++i) {
    const EventRecord& r = records[i];
    const unsigned flags =
        (r.length != prev.length ? LENGTH_DIFFERS : 0) | (r.key != prev.key ? KEY_DIFFERS : 0) |
        (r.volume != prev.volume ? VOLUME_DIFFERS : 0) | (r.pan != prev.pan ? PAN_DIFFERS : 0);
    // The step is taken modulo 2^32, so any position, negative ones too, round-trips.
    const uint32_t step = uint32_t(r.pos) - uint32_t(prev.pos);
    // A step of up to 7 fits in one byte with its flags, since 7 * 16 + 15 is 127. An event 4
    // steps on with nothing else changed is the single byte 0x40.
    PutVarint((uint64_t(step) << FLAG_BITS) | flags, out);
    if (flags & LENGTH_DIFFERS) out.push_back(r.length);
    if (flags & KEY_DIFFERS) out.push_back(r.key);
    if (flags & VOLUME_DIFFERS) out.push_back(r.volume);
    if (flags & PAN_DIFFERS) out.push_back(r.pan);
    prev = r;
  }
}

size_t DecodeRecords(const uint8_t* bytes, size_t n, std::vector<EventRecord>& out) {
  const uint8_t* p = bytes;
  EventRecord r = START_RECORD;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t v = GetVarint(p);
    // Unsigned addition undoes the wrapped step: a first event at -3 was stored as 4294967293, and
    // adding that to 0 gives -3 again.
    r.pos = int32_t(uint32_t(r.pos) + uint32_t(v >> FLAG_BITS));
    // The fields must be read in the order EncodeRecords writes them; an unflagged one keeps the
    // previous record's value in `r`.
    if (v & LENGTH_DIFFERS) r.length = *p++;
    if (v & KEY_DIFFERS) r.key = *p++;
    if (v & VOLUME_DIFFERS) r.volume = *p++;
    if (v & PAN_DIFFERS) r.pan = *p++;
    out.push_back(r);
  }
  return size_t(p - bytes);
}

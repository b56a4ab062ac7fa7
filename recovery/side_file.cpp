// The side file's text: written by the autosave writer, read back by every listing.

#include "recovery/side_file.h"

namespace {

constexpr std::string_view HEADER_V1 = "murvane kept copy 1";
constexpr std::string_view HEADER_V2 = "murvane kept copy 2";
constexpr std::string_view SONG_KEY = "song=";

// The allowed characters leave out '=' and the line feed, so an accepted value cannot break the
// "key=value" line form.
bool IsIdText(std::string_view s) {
  if (s.empty() || s.size() > SIDE_FILE_MAX_ID_BYTES) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A plain decimal (digits only, no sign, at most 16 of them) no greater than `max`.
bool ReadDecimal(std::string_view s, int64_t max, int64_t& value) {
  // Sixteen digits are enough for the largest bound in use, 2^53 = 9007199254740992; leading zeros
  // count towards the sixteen.
  if (s.empty() || s.size() > 16) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');  // 16 digits stay far below the 64-bit limit
  }
  if (v > max) return false;
  value = v;
  return true;
}

bool ReadHex64(std::string_view s, uint64_t& value) {
  // Sixteen digits of four bits fill the 64 exactly, so the leading zeros Hex64 writes are
  // required and nothing is shifted out below.
  if (s.size() != 16) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = (v << 4) | uint64_t(d);
  }
  value = v;
  return true;
}

std::string Hex64(uint64_t v) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string s(16, '0');
  // Fills from the right, lowest four bits first: 0x1f becomes fourteen zeros and then "1f".
  for (int i = 15; i >= 0; --i, v >>= 4)
    s[size_t(i)] = DIGITS[v & 15];
  return s;
}

}  // namespace

bool operator==(const KeptCopyInfo& a, const KeptCopyInfo& b) {
  // By the last test has_digest is known to be equal, so looking at a's is enough; without
  // digests, leftover digest values do not count.
  return a.song_path == b.song_path && a.song_id == b.song_id && a.session == b.session &&
         a.time_ms == b.time_ms && a.notes == b.notes && a.has_digest == b.has_digest &&
         (!a.has_digest || a.digest == b.digest);
}

// Writes the fields as given, without checks. The text reads back only if they meet
// ParseSideFile's rules, such as a session that is not empty and a path that starts with '/'.
std::string FormatSideFile(const KeptCopyInfo& info) {
  std::string out;
  out.reserve(160 + info.song_path.size());
  out.append(HEADER_V2).append("\n");
  out.append("id=").append(info.song_id).append("\n");
  out.append("session=").append(info.session).append("\n");
  out.append("time_ms=").append(std::to_string(info.time_ms)).append("\n");
  out.append("notes=").append(std::to_string(info.notes)).append("\n");
  if (info.has_digest) out.append("digest=").append(Hex64(info.digest)).append("\n");
  // No line feed follows the path: the parser would take it as part of the path.
  out.append(SONG_KEY).append(info.song_path);
  return out;
}

bool ParseSideFile(std::string_view text, KeptCopyInfo& info) {
  if (text.size() > SIDE_FILE_MAX_BYTES) return false;
  size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  const std::string_view header = text.substr(0, end);
  const bool v2 = header == HEADER_V2;
  if (!v2 && header != HEADER_V1) return false;
  // This clears has_digest too, which below also serves to detect a repeated digest line.
  info = KeptCopyInfo{};
  bool has_id = false, has_session = false, has_time = false, has_notes = false;
  size_t at = end + 1;
  while (at < text.size()) {
    // Tested before any line feed is sought, because the path may hold one: "song=/a", a line feed
    // and "b" give one path of four bytes.
    if (text.substr(at, SONG_KEY.size()) == SONG_KEY) {
      const std::string_view path = text.substr(at + SONG_KEY.size());
      if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string_view::npos)
        return false;
      info.song_path = std::string(path);
      // Notes and digest may be absent; an identity is required only in the second form.
      return has_session && has_time && (has_id || !v2);
    }
    end = text.find('\n', at);
    if (end == std::string_view::npos) return false;  // the path must come last
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The first '=' splits the line, so a value may hold more of them; even a line with an unknown
    // key needs one.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    int64_t number = 0;
    // In the first form, id and digest lines fall through as unknown keys and their values are not
    // checked.
    if (key == "id" && v2) {
      if (has_id || !IsIdText(value)) return false;
      info.song_id = std::string(value);
      has_id = true;
    } else if (key == "session") {
      if (has_session || !IsIdText(value)) return false;
      info.session = std::string(value);
      has_session = true;
    } else if (key == "time_ms") {
      if (has_time || !ReadDecimal(value, SIDE_FILE_MAX_TIME_MS, number)) return false;
      info.time_ms = number;
      has_time = true;
    } else if (key == "notes") {
      if (has_notes || !ReadDecimal(value, SIDE_FILE_MAX_NOTES, number)) return false;
      info.notes = int(number);
      has_notes = true;
    } else if (key == "digest" && v2) {
      if (info.has_digest || !ReadHex64(value, info.digest)) return false;
      info.has_digest = true;
    }
    // Any other key is one a later version added: skipped.
  }
  return false;  // no path
}

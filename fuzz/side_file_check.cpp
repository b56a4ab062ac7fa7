// The side-file parser's properties.

#include "fuzz/side_file_check.h"

#include <string_view>

#include "recovery/side_file.h"

namespace {

// Accepts 1 to SIDE_FILE_MAX_ID_BYTES characters from the ASCII letters, digits, dot, underscore
// and hyphen. The spelled-out ranges do not depend on the locale.
bool IdOk(const std::string& s) {
  if (s.empty() || s.size() > SIDE_FILE_MAX_ID_BYTES) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      return false;
  }
  return true;
}

}  // namespace

std::string CheckSideFile(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  KeptCopyInfo info;
  // A refusal breaks no property, whatever the text was; only accepted fields are examined.
  if (!ParseSideFile(text, info)) return "";
  if (size > SIDE_FILE_MAX_BYTES) return "accepted more than the bound";
  // At least one character must follow the slash, so "/" alone counts as a fault.
  if (info.song_path.size() < 2 || info.song_path[0] != '/') return "accepted a relative path";
  if (info.song_path.find('\0') != std::string::npos) return "accepted a NUL in the path";
  if (!IdOk(info.session)) return "accepted a bad session";
  if (!info.song_id.empty() && !IdOk(info.song_id)) return "accepted a bad identity";
  if (info.time_ms < 0 || info.time_ms > SIDE_FILE_MAX_TIME_MS) return "time out of range";
  if (info.notes < 0 || info.notes > SIDE_FILE_MAX_NOTES) return "notes out of range";
  // The first form has no identity: written again it would need one.
  if (info.song_id.empty()) return "";
  // Compares the parsed fields, not the text, so an accepted input may differ from the form
  // FormatSideFile writes as long as both read to equal values.
  KeptCopyInfo again;
  if (!ParseSideFile(FormatSideFile(info), again)) return "its own form was refused";
  if (!(again == info)) return "its own form read back differently";
  return "";
}

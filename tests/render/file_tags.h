#pragma once
// Reading back the tags an export wrote: Vorbis comments (FLAC, Ogg Vorbis, Opus) and ID3v2
// frames (MP3) through TagLib, and a WAV file's LIST/INFO and `smpl` chunks from its bytes. The
// test programs that include this link PkgConfig::TAGLIB.

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "player/audio_format.h"
#include "tests/render/export_fixture.h"

namespace export_test {

// Every field as key -> its values joined by "|": Vorbis comment keys, ID3v2 frame ids (and
// "ID3v2" -> the tag's major version), WAV INFO ids.
using FileTags = std::map<std::string, std::string>;

inline void AddXiph(const TagLib::Ogg::XiphComment* comment, FileTags& tags) {
  if (!comment) return;
  for (const auto& [key, values] : comment->fieldListMap())
    tags[key.to8Bit(true)] = values.toString("|").to8Bit(true);
}

inline FileTags ReadFileTags(const std::filesystem::path& path) {
  FileTags tags;
  const std::optional<AudioFormat> format = AudioFormatForPath(path.string());
  if (!format) return tags;
  switch (*format) {
    case AudioFormat::FLAC: {
      TagLib::FLAC::File file(path.c_str(), false);
      EXPECT_TRUE(file.isValid()) << path;
      AddXiph(file.xiphComment(), tags);
      break;
    }
    case AudioFormat::OGG_VORBIS: {
      TagLib::Ogg::Vorbis::File file(path.c_str(), false);
      EXPECT_TRUE(file.isValid()) << path;
      AddXiph(file.tag(), tags);
      break;
    }
    case AudioFormat::OPUS: {
      TagLib::Ogg::Opus::File file(path.c_str(), false);
      EXPECT_TRUE(file.isValid()) << path;
      AddXiph(file.tag(), tags);
      break;
    }
    case AudioFormat::MP3: {
      TagLib::MPEG::File file(path.c_str(), false);
      EXPECT_TRUE(file.isValid()) << path;
      if (!file.hasID3v2Tag()) break;
      TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
      tags["ID3v2"] = std::to_string(tag->header()->majorVersion());
      for (const auto& [id, frames] : tag->frameListMap()) {
        std::string text;
        for (const TagLib::ID3v2::Frame* frame : frames)
          text.append(text.empty() ? "" : "|").append(frame->toString().to8Bit(true));
        tags[std::string(id.data(), id.size())] = text;
      }
      break;
    }
    case AudioFormat::WAV: {
      const std::vector<uint8_t> b = ReadAll(path);
      std::vector<RiffChunk> chunks;
      if (!WavChunks(b, chunks, path)) break;
      const RiffChunk* list = FindChunk(chunks, "LIST");
      if (!list || list->size < 4 || std::memcmp(b.data() + list->at, "INFO", 4) != 0) break;
      for (size_t at = list->at + 4; at + 8 <= list->at + list->size;) {
        const uint32_t size = U32(b, at + 4);
        std::string text(b.begin() + long(at) + 8, b.begin() + long(at + 8 + size));
        while (!text.empty() && text.back() == '\0')
          text.pop_back();
        tags[std::string(b.begin() + long(at), b.begin() + long(at) + 4)] = text;
        at += 8 + size + (size & 1);
      }
      break;
    }
  }
  return tags;
}

// The one forward loop of a WAV file's `smpl` chunk, as its first and last frame (the chunk
// counts the last frame in); none without the chunk. `loops` receives the chunk's loop count.
struct WavLoop {
  uint32_t type = 0;  // 0: forward
  uint32_t start = 0, last = 0, play_count = 0;
};
inline std::optional<WavLoop> ReadWavLoop(const std::filesystem::path& path, uint32_t& loops) {
  loops = 0;
  const std::vector<uint8_t> b = ReadAll(path);
  std::vector<RiffChunk> chunks;
  if (!WavChunks(b, chunks, path)) return std::nullopt;
  const RiffChunk* smpl = FindChunk(chunks, "smpl");
  if (!smpl || smpl->size < 36 + 24) return std::nullopt;
  loops = U32(b, smpl->at + 28);
  const size_t loop = smpl->at + 36;
  return WavLoop{U32(b, loop + 4), U32(b, loop + 8), U32(b, loop + 12), U32(b, loop + 20)};
}

}  // namespace export_test

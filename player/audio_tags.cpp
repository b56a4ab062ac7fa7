/*
 * Puts a title, a software name and loop points into a finished audio file through TagLib, and
 * works out what goes there: the title from a path, valid UTF-8, how far a loop may reach.
 * WriteAudioTags wraps the caller's descriptor in a stream, WriteTags opens the TagLib file class
 * for the format on it, and the library edits the file by calling back into that stream. Success
 * needs both the library's answer and a stream whose failure flag, which stays set once raised, is
 * clear.
 */
#include "player/audio_tags.h"

#include <sys/stat.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

// The tag library's stream over a descriptor, read and written at explicit offsets (the file's
// own offset is left alone, as the encoder's buffered stream shares it). The library does not
// report failed writes, so the stream keeps them: a tag that did not reach the file fails the
// export instead of leaving a broken file in place.
class DescriptorStream : public TagLib::IOStream {
 public:
  explicit DescriptorStream(int fd) : fd_(fd) {}

  bool Failed() const { return failed_; }

  TagLib::FileName name() const override { return ""; }

  // A ByteVector counts in unsigned int, hence the cap on the length. Near the end of the file the
  // result is shorter or empty, and the position advances only by the bytes got.
  TagLib::ByteVector readBlock(unsigned long length) override {
    TagLib::ByteVector data(static_cast<unsigned int>(std::min<unsigned long>(length, UINT_MAX)));
    const long got = ReadAt(data.data(), data.size(), position_);
    data.resize(static_cast<unsigned int>(std::max(got, 0L)));
    position_ += long(data.size());
    return data;
  }

  void writeBlock(const TagLib::ByteVector& data) override {
    WriteAt(data.data(), data.size(), position_);
    position_ += long(data.size());
  }

  // Puts `data` in place of the `replace` bytes at `start`, moving what follows.
  void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override {
    const long old_length = length();
    if (old_length < 0 || long(start) > old_length) {
      failed_ = true;
      return;
    }
    // The replaced range is clipped to the file's end. In a file of 100 bytes, putting 10 in place
    // of 4 at 20 moves the 76 bytes from 24 up to 30, and the file grows to 106. In place of 16,
    // the 64 bytes from 36 move down to 30 and the file is cut to 94.
    const long tail_from = std::min(old_length, long(start + replace));
    const long tail_to = long(start) + long(data.size());
    // The tail moves first: when it shifts forwards, writing the data before that would overwrite
    // its first bytes.
    MoveTail(tail_from, tail_to, old_length - tail_from);
    WriteAt(data.data(), data.size(), long(start));
    if (tail_to < tail_from) truncate(old_length - (tail_from - tail_to));
  }

  void removeBlock(unsigned long start, unsigned long length) override {
    insert(TagLib::ByteVector(), start, length);
  }

  bool readOnly() const override { return false; }
  bool isOpen() const override { return fd_ >= 0; }

  // Seeking to -128 from the end of a 1000-byte file gives 872. A result below zero becomes 0; one
  // past the end is kept.
  void seek(long offset, Position p) override {
    const long base = p == Beginning ? 0 : p == Current ? position_ : length();
    position_ = std::max(0L, base + offset);
  }

  long tell() const override { return position_; }

  long length() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      failed_ = true;
      return -1;
    }
    return long(st.st_size);
  }

  void truncate(long length) override {
    if (::ftruncate(fd_, off_t(length)) != 0) failed_ = true;
  }

 private:
  static constexpr long MOVE_PIECE = 1 << 20;

  // Loops because pread may return fewer bytes than asked. Reaching the end of the file does not
  // set failed_; the caller sees it only as a smaller count.
  long ReadAt(char* data, size_t size, long at) {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd_, data + done, size - done, off_t(at) + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed_ = true;
      if (n <= 0) break;
      done += size_t(n);
    }
    return long(done);
  }

  void WriteAt(const char* data, size_t size, long at) {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, off_t(at) + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return;
      }
      done += size_t(n);
    }
  }

  // Moves `count` bytes from `from` to `to` in pieces, from the far end when moving forwards so
  // that no piece overwrites bytes not yet moved.
  void MoveTail(long from, long to, long count) {
    if (from == to || count <= 0) return;
    std::vector<char> piece(size_t(std::min(count, MOVE_PIECE)));
    for (long moved = 0; moved < count && !failed_;) {
      const long n = std::min(MOVE_PIECE, count - moved);
      // A 2.5 MiB tail moving forwards goes as the pieces at 1.5 MiB, 0.5 MiB and 0. Overlap
      // within one piece is harmless, as it is read whole before it is written.
      const long offset = to > from ? count - moved - n : moved;
      if (ReadAt(piece.data(), size_t(n), from + offset) != n) {
        failed_ = true;
        return;
      }
      WriteAt(piece.data(), size_t(n), to + offset);
      moved += n;
    }
  }

  int fd_;
  long position_ = 0;
  bool failed_ = false;
};

// INFO chunks in UTF-8 (the library's default is Latin-1, which would lose every Japanese title).
class Utf8InfoStrings : public TagLib::RIFF::Info::StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override {
    return TagLib::String(data, TagLib::String::UTF8);
  }
  TagLib::ByteVector render(const TagLib::String& s) const override {
    return s.data(TagLib::String::UTF8);
  }
};

TagLib::String Utf8(const std::string& text) {
  return TagLib::String(text, TagLib::String::UTF8);
}

// An empty value deletes the field, so an older one does not survive; the final true replaces
// existing values instead of adding another.
void SetXiphField(TagLib::Ogg::XiphComment& comment, const char* key, const std::string& value) {
  if (value.empty())
    comment.removeFields(key);
  else
    comment.addField(key, Utf8(value), true);
}

void SetXiphTags(TagLib::Ogg::XiphComment& comment, const AudioTags& tags) {
  SetXiphField(comment, "TITLE", tags.title);
  SetXiphField(comment, "ENCODER", tags.software);
  const bool loop = tags.loop.has_value();
  // Without a loop the three fields get empty strings and are removed. The end is exclusive: start
  // 1000 and length 500 give LOOPEND 1500.
  SetXiphField(comment, "LOOPSTART", loop ? std::to_string(tags.loop->start) : "");
  SetXiphField(comment, "LOOPLENGTH", loop ? std::to_string(tags.loop->length) : "");
  SetXiphField(comment, "LOOPEND",
               loop ? std::to_string(tags.loop->start + tags.loop->length) : "");
}

void SetId3Text(TagLib::ID3v2::Tag& tag, const char* id, const std::string& value) {
  tag.removeFrames(id);
  if (value.empty()) return;
  // Version 2.3 has no UTF-8; UTF-16 holds every title.
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF16);
  frame->setText(Utf8(value));
  // The tag takes ownership of the frame and deletes it.
  tag.addFrame(frame);
}

bool WriteTags(DescriptorStream& stream, AudioFormat format, const AudioTags& tags) {
  switch (format) {
    case AudioFormat::WAV: {
      // The handler applies to the whole process and the library keeps only its pointer, so the
      // object must be static; call_once covers exports on several threads.
      static Utf8InfoStrings utf8;
      static std::once_flag once;
      std::call_once(once, [] { TagLib::RIFF::Info::Tag::setStringHandler(&utf8); });
      // The stream stays the caller's, so it can still be asked about failures after the file
      // object is gone.
      TagLib::RIFF::WAV::File file(&stream, false);
      if (!file.isValid()) return false;
      TagLib::RIFF::Info::Tag& info = *file.InfoTag();
      info.setFieldText("INAM", Utf8(tags.title));
      info.setFieldText("ISFT", Utf8(tags.software));
      // A loop alone leaves nothing to save, as this function does not write a WAV's loop.
      return info.isEmpty() || file.save(TagLib::RIFF::WAV::File::Info);
    }
    case AudioFormat::FLAC: {
      TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      if (!file.isValid()) return false;
      SetXiphTags(*file.xiphComment(true), tags);
      return file.save();
    }
    case AudioFormat::OGG_VORBIS: {
      TagLib::Ogg::Vorbis::File file(&stream, false);
      if (!file.isValid() || !file.tag()) return false;
      SetXiphTags(*file.tag(), tags);
      return file.save();
    }
    case AudioFormat::OPUS: {
      TagLib::Ogg::Opus::File file(&stream, false);
      if (!file.isValid() || !file.tag()) return false;
      SetXiphTags(*file.tag(), tags);
      return file.save();
    }
    case AudioFormat::MP3: {
      TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      if (!file.isValid()) return false;
      TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
      SetId3Text(tag, "TIT2", tags.title);
      SetId3Text(tag, "TSSE", tags.software);
      // An empty tag is not saved. Otherwise version 2.3 is written, matching the UTF-16 frames,
      // and other kinds of tag are stripped.
      return tag.isEmpty() ||
             file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
    }
  }
  return false;
}

}  // namespace

std::string MurvaneSoftwareName() {
  return "Murvane " MURVANE_VERSION;
}

std::string TitleOfSongPath(const std::string& song_path) {
  const std::string name = std::filesystem::path(song_path).stem().string();
  if (IsUtf8(name)) return name;
  std::string latin1;
  for (unsigned char c : name) {
    if (c < 0x80) {
      latin1 += char(c);
    } else {
      // A Latin-1 byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9
      // (0x80 | 0x29).
      latin1 += char(0xC0 | c >> 6);
      latin1 += char(0x80 | (c & 0x3F));
    }
  }
  return latin1;
}

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The bytes that follow the first, and the smallest code point they may hold (no overlong
    // forms).
    const size_t more = c < 0x80   ? 0
                        : c < 0xC2 ? 9
                        : c < 0xE0 ? 1
                        : c < 0xF0 ? 2
                        : c < 0xF5 ? 3
                                   : 9;
    // 9 marks a byte that cannot begin a character: a continuation byte, 0xC0, 0xC1, or 0xF5 and
    // above. The second test catches a sequence cut off by the end: in 5 bytes, a two-byte lead at
    // index 4 gives 4 + 1 >= 5.
    if (more == 9 || i + more >= text.size() + (more == 0)) return false;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 following bytes. E3
    // 81 82 builds 0x3, 0xC1, then 0x3042.
    uint32_t code = more == 0 ? c : c & (0x3F >> more);
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms such as E0 80 80 (0, below 0x800), values past the Unicode range such
    // as F4 90 80 80 (0x110000), and surrogates.
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    i += more + 1;
  }
  return true;
}

bool FormatMarksLoop(AudioFormat format) {
  return format != AudioFormat::MP3;
}

// For WAV the file size is the tighter bound, 1073741814 frames. A format without loop marks gives
// 0.
uint64_t MaxLoopEndFrame(AudioFormat format) {
  // A WAV `smpl` loop counts in 32 bits; a Vorbis comment is text and counts as far as the
  // file does.
  if (format == AudioFormat::WAV) return std::min<uint64_t>(0xFFFFFFFFull, WAV_MAX_FRAMES);
  return FormatMarksLoop(format) ? FormatInfo(format).max_frames : 0;
}

bool WriteAudioTags(int fd, AudioFormat format, const AudioTags& tags) {
  // Nothing to tag: the file stays as the encoder wrote it.
  if (tags.title.empty() && tags.software.empty() && !tags.loop) return true;
  DescriptorStream stream(fd);
  const bool saved = WriteTags(stream, format, tags);
  // A save the library reports as done still fails here if a read, write or resize beneath it went
  // wrong.
  return saved && !stream.Failed();
}

// The end trim of an Ogg stream on a stream built with libogg and read back with it (which checks
// every page's checksum): a trim within the last page lowers its granule position only; one that
// reaches back past the page before joins the last pages into one, with every packet as it was;
// one of more samples than the stream holds is refused.

#include "player/ogg_end_trim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/render/export_fixture.h"

namespace {

using namespace export_test;

constexpr int SERIAL = 1234;
constexpr int AUDIO_PACKETS = 10;

void Write(FILE* f, const ogg_page& page) {
  std::fwrite(page.header, 1, size_t(page.header_len), f);
  std::fwrite(page.body, 1, size_t(page.body_len), f);
}

// Two header pages, then ten packets of 960 samples on pages of 8, 1 and 1 packets.
void WriteStream(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ogg_stream_state os;
  ogg_stream_init(&os, SERIAL);
  ogg_page page;
  std::vector<unsigned char> data(100);
  for (int i = 0; i < 2 + AUDIO_PACKETS; ++i) {
    for (size_t b = 0; b < data.size(); ++b)
      data[b] = static_cast<unsigned char>(i * 7 + int(b));
    ogg_packet p = {};
    p.packet = data.data();
    p.bytes = long(data.size());
    p.b_o_s = i == 0;
    p.e_o_s = i == 1 + AUDIO_PACKETS;
    p.granulepos = i < 2 ? 0 : 960 * (i - 1);
    p.packetno = i;
    ogg_stream_packetin(&os, &p);
    if (i < 2 || i == 9 || i == 10 || i == 11)
      while (ogg_stream_flush(&os, &page))
        Write(f, page);
  }
  ogg_stream_clear(&os);
  std::fclose(f);
}

struct Read {
  std::vector<int64_t> granules;  // each page's
  bool last_is_end = false;
  std::vector<std::vector<unsigned char>> packets;
};

Read ReadStream(const fs::path& path) {
  Read r;
  const std::vector<uint8_t> bytes = ReadAll(path);
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, long(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer);
  ogg_sync_wrote(&sync, long(bytes.size()));
  ogg_stream_state os;
  ogg_stream_init(&os, SERIAL);
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {  // only pages whose checksum holds
    r.granules.push_back(ogg_page_granulepos(&page));
    r.last_is_end = ogg_page_eos(&page) != 0;
    ogg_stream_pagein(&os, &page);
    ogg_packet p;
    while (ogg_stream_packetout(&os, &p) == 1)
      r.packets.emplace_back(p.packet, p.packet + p.bytes);
  }
  ogg_stream_clear(&os);
  ogg_sync_clear(&sync);
  return r;
}

bool Trim(const fs::path& path, uint64_t samples) {
  const int fd = ::open(path.c_str(), O_RDWR);
  const bool ok = TrimOggEnd(fd, samples);
  ::close(fd);
  return ok;
}

TEST(OggEndTrim, TheLastPageIsLoweredOrJoinedWithThoseBeforeIt) {
  ScratchFolder scratch;
  const fs::path path = scratch / "stream.ogg";
  WriteStream(path);
  const Read whole = ReadStream(path);
  ASSERT_EQ(whole.granules, (std::vector<int64_t>{0, 0, 7680, 8640, 9600}));
  ASSERT_EQ(whole.packets.size(), size_t(2 + AUDIO_PACKETS));

  // Within the last packet: only its page's granule position.
  ASSERT_TRUE(Trim(path, 500));
  Read r = ReadStream(path);
  EXPECT_EQ(r.granules, (std::vector<int64_t>{0, 0, 7680, 8640, 9100}));
  EXPECT_TRUE(r.last_is_end);
  EXPECT_EQ(r.packets, whole.packets);

  // Back past the page before (8640): the last two pages become one.
  WriteStream(path);
  ASSERT_TRUE(Trim(path, 1500));
  r = ReadStream(path);
  EXPECT_EQ(r.granules, (std::vector<int64_t>{0, 0, 7680, 8100}));
  EXPECT_TRUE(r.last_is_end);
  EXPECT_EQ(r.packets, whole.packets);
  EXPECT_EQ(fs::file_size(path), ReadAll(path).size());

  // More than the stream holds: refused, the file as it was.
  WriteStream(path);
  const std::vector<uint8_t> before = ReadAll(path);
  EXPECT_FALSE(Trim(path, 9601));
  EXPECT_EQ(ReadAll(path), before);
}

}  // namespace

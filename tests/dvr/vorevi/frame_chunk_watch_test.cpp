// The watch for whole video chunks in a live stream that arrives in pieces
// of any size: where each chunk ends, whatever comes between the chunks and
// however the stream is cut.
#include "vorevi/frame_chunk_watch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vorevi {
namespace {

// A stream made for a case, with the offsets (one past the last byte) at
// which its real video chunks end.
struct Stream {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> ends;

  Stream& Raw(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  Stream& Fill(std::size_t n, std::uint8_t value) {
    bytes.insert(bytes.end(), n, value);
    return *this;
  }
  Stream& Noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
    return *this;
  }
  Stream& Le(std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // A video chunk head as a device writes it: identifier, codec, picture
  // length, extra head length, reserved, 64-bit time stamp.
  Stream& Head(char stream, char kind, std::uint32_t picture, std::uint16_t extra) {
    bytes.push_back(static_cast<std::uint8_t>(stream));
    bytes.push_back(static_cast<std::uint8_t>(kind));
    Raw("dcH264").Le(picture, 4).Le(extra, 2).Le(0, 2).Le(40000, 4).Le(0, 4);
    return *this;
  }
  // A whole video chunk whose extra head and picture hold `filler`.
  Stream& Video(char stream, char kind, std::uint32_t picture, std::uint16_t extra = 0, std::uint8_t filler = 0x5A) {
    Head(stream, kind, picture, extra).Fill(std::size_t{picture} + extra, filler);
    ends.push_back(bytes.size());
    return *this;
  }
  // A whole video chunk whose picture is `picture`.
  Stream& Video(char stream, char kind, const std::vector<std::uint8_t>& picture) {
    Head(stream, kind, static_cast<std::uint32_t>(picture.size()), 0);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    ends.push_back(bytes.size());
    return *this;
  }
  Stream& Audio(char digit, std::uint16_t total) {
    bytes.push_back('0');
    bytes.push_back(static_cast<std::uint8_t>(digit));
    Raw("wb").Le(total, 2).Le(total, 2).Fill(total, 0x30);
    return *this;
  }
};

struct Case {
  const char* name;
  Stream stream;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"header, then key and inter pictures with padding between",
                   Stream().Fill(512, 0).Video('0', '0', 1000).Fill(0, 0).Video('0', '1', 13, 16).Fill(3, 0)
                       .Video('1', '1', 6000)});
  cases.push_back({"a chunk of a head alone", Stream().Video('0', '1', 0).Video('0', '0', 0, 40)});
  cases.push_back({"audio chunks between pictures", Stream().Audio('3', 320).Video('0', '0', 800).Audio('1', 32)
                                                        .Audio('5', 0).Video('0', '1', 90)});
  // A picture whose bytes begin like another chunk is one chunk.
  cases.push_back({"a head inside a picture",
                   Stream().Video('0', '0', Stream().Head('0', '0', 5000, 0).Fill(30, 0).bytes)
                       .Video('0', '1', 100)});
  // "101" then "10dcH264": the identifier begins within bytes that
  // looked like its start.
  cases.push_back({"an identifier behind a false start", Stream().Raw("101").Video('1', '0', 64).Raw("00d0dcH2")
                                                             .Video('0', '1', 8)});
  // Stream numbers run from '0' to '0' + 16; byte 1 is '0' or '1'.
  cases.push_back({"identifiers of no video chunk",
                   Stream().Head('A', '0', 4, 0).Fill(4, 0).Head('0', '2', 4, 0).Fill(4, 0).Head('/', '1', 4, 0)
                       .Fill(4, 0).Video('@', '1', 4)});
  // A head that announces more than any chunk holds; the real head begins
  // inside it, at its length field's end.
  cases.push_back({"a head announcing too large a chunk",
                   Stream().Raw("00dcH264").Le(0xFFFFFFFF, 4).Video('0', '0', 200)});
  cases.push_back({"the largest chunk, and one byte more",
                   Stream().Video('0', '0', static_cast<std::uint32_t>(FrameChunkWatch::kMaxChunkSize - 24 - 8), 8)
                       .Head('0', '1', static_cast<std::uint32_t>(FrameChunkWatch::kMaxChunkSize - 24 + 1), 0)
                       .Fill(2000, 0x11)
                       .Video('0', '1', 10)});
  cases.push_back({"noise", Stream().Noise(300000, 7)});
  cases.push_back({"noise around a picture", Stream().Noise(5000, 8).Video('0', '0', 3000).Noise(5000, 9)});
  return cases;
}

TEST(VoreviFrameChunkWatch, WholeVideoChunksAreSeenWhereTheyEndHoweverTheStreamIsCut) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const auto& bytes = c.stream.bytes;
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{23}, std::size_t{24},
                              std::size_t{25}, std::size_t{1000}, std::size_t{102400}, bytes.size()}) {
      SCOPED_TRACE(piece);
      FrameChunkWatch watch;
      std::size_t seen = 0;
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t end = std::min(bytes.size(), at + piece);
        std::size_t expected = 0;
        for (std::size_t e : c.stream.ends) expected += e > at && e <= end;
        const std::size_t got = watch.Take(bytes.data() + at, end - at);
        ASSERT_EQ(got, expected) << "piece at " << at;
        seen += got;
      }
      EXPECT_EQ(seen, c.stream.ends.size());
    }
  }
}

}  // namespace
}  // namespace vorevi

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
  // An audio chunk head as a device writes it; a total of 0 stands for one
  // block, and only the head is the chunk.
  Stream& AudioHead(char stream, char digit, std::uint16_t block, std::uint16_t total) {
    bytes.push_back(static_cast<std::uint8_t>(stream));
    bytes.push_back(static_cast<std::uint8_t>(digit));
    return Raw("wb").Le(block, 2).Le(total, 2);
  }
  // A whole audio chunk whose data are `data`.
  Stream& Audio(char digit, const std::vector<std::uint8_t>& data) {
    AudioHead('0', digit, 164, static_cast<std::uint16_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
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
  // Chunks are passed over by their own lengths: what an audio chunk's data
  // hold is no chunk, however much it looks like one.
  cases.push_back({"a video chunk inside an audio chunk's data",
                   Stream().Audio('1', Stream().Video('0', '0', 100).bytes).Video('0', '1', 40)
                       .Audio('3', Stream().Fill(7, 0).Video('2', '1', 0).Fill(9, 0).bytes)
                       .Video('0', '1', 0)});
  // A head begun at an audio chunk's end would otherwise end in the next
  // head and hide that chunk.
  cases.push_back({"the start of a video head at an audio chunk's end",
                   Stream().Audio('5', Stream().Fill(50, 0).Raw("01dcH264").Le(0, 4).Le(0, 4).bytes)
                       .Video('0', '0', 3000).Video('0', '1', 5)});
  cases.push_back({"the largest audio chunk between pictures",
                   Stream().Video('0', '0', 10).Audio('1', Stream().Noise(65535, 11).bytes)
                       .Video('0', '1', 10)});
  // A total of 0 makes the head the whole chunk: the block behind it is
  // searched like any bytes.
  cases.push_back({"an audio chunk of total 0", Stream().AudioHead('0', '1', 320, 0).Video('0', '0', 20)
                                                     .AudioHead('0', '3', 0, 0).Video('0', '1', 0)});
  // Digits other than '1', '3' and '5', and stream numbers outside '0' to
  // '0' + 16, make no audio chunk.
  cases.push_back({"identifiers of no audio chunk",
                   Stream().AudioHead('0', '2', 40, 40).Video('0', '0', 4).AudioHead('0', '4', 40, 40)
                       .Video('0', '1', 4).AudioHead('A', '1', 40, 40).Video('0', '1', 4)
                       .AudioHead('/', '1', 40, 40).Video('@', '1', 4)});
  // Heads of every small size back to back, so that the cuts of the pieces
  // fall at every place of a head and chunks end within a cut head's bytes.
  Stream small;
  for (std::uint16_t k = 0; k < 40; ++k) {
    small.Video(static_cast<char>('0' + k % 17), k % 2 ? '0' : '1', k % 13,
                static_cast<std::uint16_t>(k % 3));
    small.AudioHead('0' + k % 3, "135"[k % 3], 4, k % 11).Fill(k % 11, 0x31);
  }
  cases.push_back({"small chunks back to back", small});
  cases.push_back({"garbage before a head",
                   Stream().Noise(999, 12).Raw("0").Raw("1dcH26").Raw("21w").Raw("00dcH264").Fill(5, 0x40)
                       .Video('0', '0', 700)});
  // One byte past the largest chunk through the extra head's length; both
  // lengths at their largest; lengths whose sum cut to 32 bits would make
  // a head alone.
  constexpr auto kLargestPicture = static_cast<std::uint32_t>(FrameChunkWatch::kMaxChunkSize - 24);
  cases.push_back({"lengths past the largest chunk",
                   Stream().Head('0', '0', kLargestPicture - 0xFFFF + 1, 0xFFFF).Fill(30, 1)
                       .Head('0', '1', 0xFFFFFFFF, 0xFFFF).Fill(30, 2).Head('0', '1', 0xFFFFFFE8, 0x18)
                       .Fill(30, 3).Video('0', '1', 60)});
  return cases;
}

// Checks that the watch sees the stream's video chunks end where they end
// when the stream is given in pieces of the sizes `pieces` names in turn.
void ExpectEndsInPieces(const Stream& stream, const std::vector<std::size_t>& pieces) {
  FrameChunkWatch watch;
  std::size_t seen = 0;
  std::size_t next = 0;
  for (std::size_t at = 0; at < stream.bytes.size(); next = (next + 1) % pieces.size()) {
    const std::size_t end = std::min(stream.bytes.size(), at + pieces[next]);
    std::size_t expected = 0;
    for (std::size_t e : stream.ends) expected += e > at && e <= end;
    const std::size_t got = watch.Take(stream.bytes.data() + at, end - at);
    ASSERT_EQ(got, expected) << "piece at " << at;
    seen += got;
    at = end;
  }
  EXPECT_EQ(seen, stream.ends.size());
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

// Pieces of mixed sizes, empty ones among them: a head cut at the end of a
// piece is finished by the next pieces whatever their sizes.
TEST(VoreviFrameChunkWatch, WholeVideoChunksAreSeenWhereTheyEndInPiecesOfMixedSizes) {
  std::mt19937 random(64);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 20; ++round) {
      std::vector<std::size_t> pieces(31);
      for (auto& p : pieces) p = random() % 60;
      pieces.front() = 1 + random() % 30;  // the stream moves on
      SCOPED_TRACE(round);
      ExpectEndsInPieces(c.stream, pieces);
    }
  }
}

}  // namespace
}  // namespace vorevi

// RTP on the live path: the fixed header with its optional parts, packets
// cut from a TCP byte stream by their prefix however the bytes are split,
// and H.264 payloads turned into Annex-B access units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jw_net/live_client/h264_depacketizer.h"
#include "jw_net/live_client/interleaved_framer.h"
#include "jw_net/live_client/media_info.h"
#include "jw_net/live_client/rtp_packet.h"
#include "live_recorder.h"

namespace palomer::test {
namespace {

using jwnet::live::H264Depacketizer;
using jwnet::live::InterleavedFramer;
using jwnet::live::ParseRtp;
using jwnet::live::RtpPacket;
using jwnet::live::RtpParse;

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(RtpHeader, OptionalPartsAreSteppedOver) {
  const std::vector<uint8_t> payload = {0xAA, 0xBB, 0xCC};
  std::vector<uint8_t> plain = MakeRtp(96, true, 7, 0x01020304, payload);
  std::vector<uint8_t> csrc = plain;
  csrc[0] = 0x82;  // two contributing sources
  csrc.insert(csrc.begin() + 12, 8, 0x55);
  std::vector<uint8_t> ext = plain;
  ext[0] = 0x90;  // extension of one word
  const auto ext_words = Bytes({0xBE, 0xDE, 0x00, 0x01, 1, 2, 3, 4});
  ext.insert(ext.begin() + 12, ext_words.begin(), ext_words.end());
  std::vector<uint8_t> padded = plain;
  padded[0] = 0xA0;
  padded.insert(padded.end(), {0, 0, 3});

  for (const auto* p : {&plain, &csrc, &ext, &padded}) {
    RtpPacket packet;
    ASSERT_EQ(ParseRtp(p->data(), p->size(), &packet), RtpParse::kOk);
    EXPECT_EQ(packet.payload_type, 96);
    EXPECT_TRUE(packet.marker);
    EXPECT_EQ(packet.sequence, 7);
    EXPECT_EQ(packet.timestamp, 0x01020304u);
    EXPECT_EQ(std::vector<uint8_t>(packet.payload, packet.payload + packet.payload_size), payload);
  }
}

TEST(RtpHeader, UnusablePacketsAreRecognised) {
  RtpPacket packet;
  const auto short_packet = Bytes({0x80, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ParseRtp(short_packet.data(), short_packet.size(), &packet), RtpParse::kTooShort);
  const auto header_only = MakeRtp(0, false, 1, 1, {});
  ASSERT_EQ(ParseRtp(header_only.data(), header_only.size(), &packet), RtpParse::kOk);
  EXPECT_EQ(packet.payload_size, 0u);
  auto sender_report = MakeRtp(0, false, 1, 1, {1, 2, 3, 4});
  sender_report[1] = 200;
  EXPECT_EQ(ParseRtp(sender_report.data(), sender_report.size(), &packet), RtpParse::kRtcp);
  auto csrc_past_end = MakeRtp(96, false, 1, 1, {1, 2});
  csrc_past_end[0] = 0x8F;
  EXPECT_EQ(ParseRtp(csrc_past_end.data(), csrc_past_end.size(), &packet), RtpParse::kMalformed);
  auto ext_past_end = MakeRtp(96, false, 1, 1, {0xBE, 0xDE, 0x00, 0x09});
  ext_past_end[0] = 0x90;
  EXPECT_EQ(ParseRtp(ext_past_end.data(), ext_past_end.size(), &packet), RtpParse::kMalformed);
  auto padding_past_end = MakeRtp(96, false, 1, 1, {1, 40});
  padding_past_end[0] = 0xA0;
  EXPECT_EQ(ParseRtp(padding_past_end.data(), padding_past_end.size(), &packet), RtpParse::kMalformed);
}

TEST(RtpHeader, PayloadTypesMapToFrameTypes) {
  const struct {
    int pt;
    int type;
  } cases[] = {{0, 2},   {8, 2},   {97, 2},  {98, 2},  {101, 2}, {31, 1},  {34, 1},  {96, 1},
               {105, 4}, {106, 8}, {107, 16}, {108, 32}, {109, 64}, {110, 128}, {26, 255}, {102, 255}};
  for (const auto& c : cases) EXPECT_EQ(jwnet::live::FrameTypeOfPayload(c.pt), c.type) << c.pt;
}

// Feeds `stream` to a framer in pieces of `piece` bytes; returns the packets.
std::vector<std::vector<uint8_t>> Cut(const std::vector<uint8_t>& stream, int packing, std::size_t piece,
                                      bool* ok = nullptr, std::size_t buffer = InterleavedFramer::kBufferSize,
                                      bool rtsp_text = false) {
  InterleavedFramer framer(packing, buffer, rtsp_text);
  std::vector<std::vector<uint8_t>> packets;
  const InterleavedFramer::PacketSink sink = [&](const uint8_t* p, std::size_t n) { packets.emplace_back(p, p + n); };
  bool good = true;
  for (std::size_t at = 0; at < stream.size() && good;) {
    auto space = framer.Space();
    const std::size_t n = std::min({piece, space.size(), stream.size() - at});
    std::copy(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n), space.begin());
    good = framer.Commit(n, sink);
    at += n;
  }
  if (ok != nullptr) *ok = good;
  return packets;
}

TEST(InterleavedFramer, PacketsSurviveEverySplit) {
  for (int packing : {3, 4}) {
    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> payload(37 * i + 3);
      for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<uint8_t>(k + i);
      sent.push_back(MakeRtp(96, true, static_cast<uint16_t>(i), 0, payload));
      const auto framed = Frame(sent.back(), packing);
      stream.insert(stream.end(), framed.begin(), framed.end());
    }
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
      SCOPED_TRACE(testing::Message() << "packing " << packing << " piece " << piece);
      ASSERT_EQ(Cut(stream, packing, piece), sent);
    }
  }
}

// On an RTSP connection the answers to keep-alives come between the
// packets, with or without a body; they are passed over at every split.
TEST(InterleavedFramer, RtspAnswersBetweenPacketsArePassedOver) {
  const std::string answers[] = {"RTSP/1.0 200 OK\r\nCSeq: 5\r\nSession: 1234\r\n\r\n",
                                 "RTSP/1.0 200 OK\r\nCSeq: 6\r\nContent-Length: 7\r\n\r\n$x: 1\r\n"};
  std::vector<std::vector<uint8_t>> sent;
  std::vector<uint8_t> stream;
  for (int i = 0; i < 3; ++i) {
    sent.push_back(MakeRtp(96, true, static_cast<uint16_t>(i), 0, std::vector<uint8_t>(20 + i, 0x24)));
    const auto framed = Frame(sent.back(), 3);
    stream.insert(stream.end(), framed.begin(), framed.end());
    if (i < 2) stream.insert(stream.end(), answers[i].begin(), answers[i].end());
  }
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    SCOPED_TRACE(piece);
    bool ok = false;
    ASSERT_EQ(Cut(stream, 3, piece, &ok, InterleavedFramer::kBufferSize, true), sent);
    EXPECT_TRUE(ok);
  }
  // Without the RTSP reading the text is taken for a packet head.
  EXPECT_NE(Cut(stream, 3, stream.size()), sent);
}

TEST(InterleavedFramer, Packing3Length1412Gives1400BytePayload) {
  std::vector<uint8_t> payload(1400, 0x5A);
  const auto rtp = MakeRtp(96, true, 1, 1, payload);
  ASSERT_EQ(rtp.size(), 1412u);
  auto stream = Frame(rtp, 3);
  ASSERT_EQ(stream.size(), 1416u);
  const auto next = Frame(MakeRtp(0, true, 2, 2, {9}), 3);
  stream.insert(stream.end(), next.begin(), next.end());
  const auto packets = Cut(stream, 3, stream.size());
  ASSERT_EQ(packets.size(), 2u);
  RtpPacket p;
  ASSERT_EQ(ParseRtp(packets[0].data(), packets[0].size(), &p), RtpParse::kOk);
  EXPECT_EQ(p.payload_size, 1400u);
  EXPECT_EQ(packets[1], MakeRtp(0, true, 2, 2, {9}));
}

TEST(InterleavedFramer, HeadsThatCannotFitEndTheStream) {
  // Packing 4 announcing 4 GiB: each such head drops what is held.
  std::vector<uint8_t> stream;
  for (int i = 0; i < 100; ++i) stream.insert(stream.end(), {'$', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  bool ok = false;
  Cut(stream, 4, 8, &ok);
  EXPECT_TRUE(ok);
  stream.insert(stream.end(), {'$', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  Cut(stream, 4, 8, &ok);
  EXPECT_FALSE(ok);
  // A good packet in between resets the count.
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 150; ++i) {
    mixed.insert(mixed.end(), {'$', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    if (i == 80) {
      const auto good = Frame(MakeRtp(96, true, 1, 1, {1}), 4);
      mixed.insert(mixed.end(), good.begin(), good.end());
    }
  }
  Cut(mixed, 4, 8, &ok);
  EXPECT_TRUE(ok);
}

TEST(InterleavedFramer, PacketsUpToTheBufferSizeArrive) {
  // A small buffer shows the compaction: packets of nearly its size in a row.
  const std::size_t buffer = 70000;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<uint8_t> stream;
  for (int i = 0; i < 4; ++i) {
    sent.push_back(MakeRtp(96, true, static_cast<uint16_t>(i), 0, std::vector<uint8_t>(69000 - 12, uint8_t(i))));
    const auto framed = Frame(sent.back(), 4);
    stream.insert(stream.end(), framed.begin(), framed.end());
  }
  bool ok = false;
  EXPECT_EQ(Cut(stream, 4, 65536, &ok, buffer), sent);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(InterleavedFramer(1).valid());
  EXPECT_FALSE(InterleavedFramer(5).valid());
}

struct Unit {
  std::vector<uint8_t> bytes;
  uint32_t timestamp;
};

std::vector<Unit> Depacketize(const std::vector<std::vector<uint8_t>>& packets) {
  H264Depacketizer d;
  std::vector<Unit> units;
  for (const auto& p : packets) {
    RtpPacket packet;
    if (ParseRtp(p.data(), p.size(), &packet) != RtpParse::kOk) continue;
    d.Push(packet, [&](const uint8_t* f, std::size_t n, uint32_t ts) { units.push_back({{f, f + n}, ts}); });
  }
  return units;
}

std::vector<uint8_t> Annexb(std::initializer_list<std::vector<uint8_t>> nals) {
  std::vector<uint8_t> out;
  for (const auto& n : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

TEST(H264Depacketizer, AStartCodePayloadPassesThroughWhole) {
  const auto frame = Annexb({{0x67, 1, 2}, {0x68, 3}, {0x65, 4, 5, 6}});
  const auto units = Depacketize({MakeRtp(96, true, 1, 900, frame), MakeRtp(96, false, 2, 4500, frame)});
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].bytes, frame);
  EXPECT_EQ(units[0].timestamp, 900u);
  EXPECT_EQ(units[1].timestamp, 4500u);
  const std::vector<uint8_t> short_code = {0, 0, 1, 0x41, 9};
  EXPECT_EQ(Depacketize({MakeRtp(96, false, 1, 1, short_code)})[0].bytes, short_code);
}

TEST(H264Depacketizer, StandardPayloadsMakeAccessUnits) {
  const std::vector<uint8_t> sps = {0x67, 0x42, 0xC0, 0x0D};
  const std::vector<uint8_t> pps = {0x68, 0xCB, 0x83};
  std::vector<uint8_t> idr = {0x65};
  for (int i = 0; i < 3000; ++i) idr.push_back(static_cast<uint8_t>(i * 7));
  // STAP-A with SPS and PPS, then the IDR in three FU-A fragments.
  std::vector<uint8_t> stap = {24, 0, static_cast<uint8_t>(sps.size())};
  stap.insert(stap.end(), sps.begin(), sps.end());
  stap.insert(stap.end(), {0, static_cast<uint8_t>(pps.size())});
  stap.insert(stap.end(), pps.begin(), pps.end());
  auto fu = [&](std::size_t from, std::size_t to, bool start, bool end) {
    std::vector<uint8_t> p = {static_cast<uint8_t>((idr[0] & 0xE0) | 28),
                              static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | (idr[0] & 0x1F))};
    p.insert(p.end(), idr.begin() + static_cast<long>(from), idr.begin() + static_cast<long>(to));
    return p;
  };
  const std::vector<uint8_t> p_slice = {0x41, 0x9A, 0x02};
  const std::vector<std::vector<uint8_t>> packets = {
      MakeRtp(96, false, 10, 3000, stap),
      MakeRtp(96, false, 11, 3000, fu(1, 1000, true, false)),
      MakeRtp(96, false, 12, 3000, fu(1000, 2000, false, false)),
      MakeRtp(96, true, 13, 3000, fu(2000, idr.size(), false, true)),
      MakeRtp(96, true, 14, 6600, p_slice),
  };
  const auto units = Depacketize(packets);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].bytes, Annexb({sps, pps, idr}));
  EXPECT_EQ(units[0].timestamp, 3000u);
  EXPECT_EQ(units[1].bytes, Annexb({p_slice}));
  EXPECT_EQ(units[1].timestamp, 6600u);

  // The marker of the first unit lost: the next time stamp closes it.
  const auto no_marker = Depacketize({MakeRtp(96, false, 1, 100, p_slice), MakeRtp(96, true, 2, 200, p_slice)});
  ASSERT_EQ(no_marker.size(), 2u);
  EXPECT_EQ(no_marker[0].timestamp, 100u);

  // A lost middle fragment drops that NAL unit and keeps the others.
  const auto lossy = Depacketize({packets[0], packets[1], packets[3], packets[4]});
  ASSERT_EQ(lossy.size(), 2u);
  EXPECT_EQ(lossy[0].bytes, Annexb({sps, pps}));
  EXPECT_EQ(lossy[1].bytes, Annexb({p_slice}));

  // A STAP-A whose sizes pass its end keeps what fits.
  std::vector<uint8_t> bad_stap = {24, 0, 4, 0x67, 1, 2, 3, 0, 200, 0x68};
  const auto cut = Depacketize({MakeRtp(96, true, 1, 1, bad_stap)});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].bytes, Annexb({{0x67, 1, 2, 3}}));
}

}  // namespace
}  // namespace palomer::test

// The device's HTTP live request, byte for byte, and every check of its
// reply with the status each failure gives.
#include <gtest/gtest.h>

#include <string>

#include "jw_net/live_client/http_live_protocol.h"

namespace palomer::test {
namespace {

using jwnet::live::BuildHttpPlayRequest;
using jwnet::live::HandleHttpPlayReply;
using jwnet::live::HttpPlayReply;
using jwnet::live::HttpPlayRequest;

// A request that differs between tests in flags, transport and client port alone. Transport 0 asks
// for interleaved TCP and 1 for UDP; client_port matters for UDP, where it is the first port of
// the pair.
HttpPlayRequest Request(int flags, int transport, uint16_t client_port = 0) {
  HttpPlayRequest r;
  r.address = "192.168.1.20";
  r.port = 80;
  r.stream_number = 11;
  r.flags = flags;
  r.user = "admin";
  r.password = "secret";
  r.transport = transport;
  r.client_port = client_port;
  return r;
}

TEST(HttpPlayRequest, IsByteExactForTcp) {
  const std::string body = "Cseq: 1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
  // The length is computed from the body, closing line break included, so the expected text stays
  // consistent when the body is edited. The account stands in the Authorization line as plain
  // "user password".
  const std::string expected =
      "GET http://192.168.1.20:80/livestream/11?action=play&media=video_audio_data HTTP/1.1\r\n"
      "User-Agent: DoVezar/V100R003 VodClient/1.0.0\r\n"
      "Connection: Keep-Alive\r\n"
      "Cache-Control: no-cache\r\n"
      "Authorization: admin secret\r\n"
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // A refused request becomes an empty string and shows up as a mismatch, not as an access to an
  // empty optional.
  EXPECT_EQ(BuildHttpPlayRequest(Request(255, 0)).value_or(""), expected);
}

TEST(HttpPlayRequest, UdpAdvertisesTheClientPortPair) {
  const auto text = BuildHttpPlayRequest(Request(3, 1, 20004)).value_or("");
  // The second port is the given one plus one: 20004 yields 20004-20005.
  const std::string body = "Cseq: 1\r\nTransport: RTP/AVP;unicast;client_port=20004-20005\r\n";
  EXPECT_NE(text.find("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body), std::string::npos);
  // Skips the four bytes of the empty line after the headers; what remains must be exactly the
  // body, so nothing may trail it.
  EXPECT_EQ(text.size() - text.find("\r\n\r\n") - 4, body.size());
}

// The media value is put together from the low three bits: 1 adds "video", 2 adds "_audio", 4 adds
// "_data". So 5 gives "video_data", and 2 alone keeps its leading underscore. Higher bits have no
// effect: 0x101 reads as 1, and 255 as 7.
TEST(HttpPlayRequest, MediaQueryFollowsTheFlags) {
  const struct {
    int flags;
    const char* media;
  } cases[] = {{1, "video"}, {2, "_audio"}, {3, "video_audio"}, {4, "_data"}, {5, "video_data"},
               {255, "video_audio_data"}, {0x101, "video"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const auto text = BuildHttpPlayRequest(Request(c.flags, 0)).value_or("");
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              std::string("GET http://192.168.1.20:80/livestream/11?action=play&media=") + c.media + " HTTP/1.1");
  }
}

// User and password are written unescaped into a header line, so a line break in either would
// begin a header of its own. The builder gives no request at all instead of a stripped one.
TEST(HttpPlayRequest, RefusesLineBreaksInTheAccount) {
  auto r = Request(1, 0);
  r.password = "pw\r\nX-Injected: 1";
  EXPECT_FALSE(BuildHttpPlayRequest(r));
  r = Request(1, 0);
  // The explicit length of 3 keeps the NUL and the "b" behind it; built from the bare literal, the
  // string would end after "a".
  r.user = std::string("a\0b", 3);
  EXPECT_FALSE(BuildHttpPlayRequest(r));
}

// Builds a device reply in which an empty argument leaves its line out, so a case can drop one
// field. Cseq, Session and Transport go in the header block and the media lines in the body.
// Content-Length counts the media lines with their line breaks, but not the empty line added after
// them.
std::string Reply(const std::string& status_line, const std::string& session, const std::string& cseq,
                  const std::string& transport, const std::string& video, const std::string& audio) {
  std::string r = status_line + "\r\n";
  if (!cseq.empty()) r += cseq + "\r\n";
  if (!session.empty()) r += session + "\r\n";
  if (!transport.empty()) r += transport + "\r\n";
  const std::string body = (video.empty() ? "" : video + "\r\n") + (audio.empty() ? "" : audio + "\r\n");
  return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n";
}

// Apart from "garbage", each failing row changes one part of the good reply, so the status can be
// put down to that part. An absent field and an unusable one have different codes: no Cseq line
// gives -24, a wrong or unreadable one -25. The session ID ends at the semicolon, so ";timeout=5"
// counts as empty, and an ID of 32 characters is already too long; both give -27.
TEST(HttpPlayReply, EachCheckGivesItsStatus) {
  const std::string ok = "HTTP/1.1 200 OK";
  const std::string s = "Session: 12345678";
  const std::string c = "Cseq: 1";
  const std::string t = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1";
  const std::string v = "m=video 96 H264/90000/1280/720";
  const std::string a = "m=audio 8 G711/8000/1";
  const struct {
    const char* name;
    std::string reply;
    int status;
  } cases[] = {
      {"good", Reply(ok, s, c, t, v, a), 0},
      {"no status line", "garbage", -23},
      {"status not a number", Reply("HTTP/1.1 OK fine", s, c, t, v, a), -23},
      {"protocol word", Reply("RTSP/1.0 200 OK", s, c, t, v, a), -23},
      {"401", Reply("HTTP/1.0 401 Unauthorized", s, c, t, v, a), -44},
      {"416", Reply("HTTP/1.1 416 Range Not Satisfiable", s, c, t, v, a), -45},
      {"404", Reply("HTTP/1.1 404 Not Found", s, c, t, v, a), -18},
      {"no session", Reply(ok, "", c, t, v, a), -26},
      {"empty session", Reply(ok, "Session: ;timeout=5", c, t, v, a), -27},
      {"session too long", Reply(ok, "Session: " + std::string(32, '7'), c, t, v, a), -27},
      {"no cseq", Reply(ok, s, "", t, v, a), -24},
      {"cseq 2 for 1", Reply(ok, s, "Cseq: 2", t, v, a), -25},
      {"cseq unreadable", Reply(ok, s, "Cseq: x", t, v, a), -25},
      {"no transport", Reply(ok, s, c, "", v, a), -28},
      {"unsupported transport", Reply(ok, s, c, "Transport: RAW/RAW/UDP;unicast", v, a), -29},
      {"no video", Reply(ok, s, c, t, "", a), -30},
      {"video unreadable", Reply(ok, s, c, t, "m=video 96 H264", a), -31},
      {"video size unreadable", Reply(ok, s, c, t, "m=video 96 H264/90000/wide/tall", a), -31},
      {"video type 97", Reply(ok, s, c, t, "m=video 97 H264/90000/1280/720", a), -32},
      {"no audio", Reply(ok, s, c, t, v, ""), -33},
      {"audio unreadable", Reply(ok, s, c, t, v, "m=audio 8 G711"), -34},
      {"audio type 9", Reply(ok, s, c, t, v, "m=audio 9 G722/8000/1"), -36},
      {"audio rate 44100", Reply(ok, s, c, t, v, "m=audio 8 G711/44100/1"), -36},
      {"audio 3 channels", Reply(ok, s, c, t, v, "m=audio 8 G711/8000/3"), -36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    HttpPlayReply parsed;
    // The 1 is the Cseq the reply has to echo, which is why "Cseq: 2" fails.
    EXPECT_EQ(HandleHttpPlayReply(k.reply, 1, &parsed), k.status);
  }
}

// The device's answer decides the transport and how packets are framed. "RTP/AVP/TCP" gives TCP
// with packing 3, whether or not "interleaved" is named, and "tessinterleaved" turns that into
// packing 4. Plain "RTP/AVP" and "RTP/AVP/UDP" give UDP with packing 1.
TEST(HttpPlayReply, TransportChoiceAndPacking) {
  const struct {
    const char* transport;
    int udp;
    int packing;
  } cases[] = {
      {"RTP/AVP/TCP;unicast;interleaved=0-1", 0, 3},
      {"RTP/AVP/TCP;unicast;tessinterleaved=0-1", 0, 4},
      {"RTP/AVP/TCP;unicast", 0, 3},
      {"RTP/AVP;unicast;client_port=20000-20001", 1, 1},
      {"RTP/AVP/UDP;unicast;client_port=20000-20001", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transport);
    HttpPlayReply parsed;
    // The fields are read afterwards, so a failed parse ends the test here and doesn't compare
    // leftovers.
    ASSERT_EQ(HandleHttpPlayReply(Reply("HTTP/1.1 200 OK", "Session: 1", "Cseq: 1",
                                        std::string("Transport: ") + c.transport,
                                        "m=video 96 H264/90000/704/576", "m=audio 0 G711/16000/2"),
                                  1, &parsed),
              0);
    EXPECT_EQ(parsed.transport, c.udp);
    EXPECT_EQ(parsed.packing, c.packing);
  }
}

// The info fields hold codes, not the numbers in the media lines. Payload type 96 becomes video
// codec 4 and audio type 0 becomes codec 2; 16000 Hz becomes rate code 2, and two channels become
// 1, one less than the count. Width and height are taken over unchanged.
TEST(HttpPlayReply, StreamDescriptionFromTheMediaLines) {
  HttpPlayReply parsed;
  ASSERT_EQ(HandleHttpPlayReply(Reply("HTTP/1.1 200 OK", "Session: 12345678;timeout=60", "Cseq: 1",
                                      "Transport: RTP/AVP/TCP;unicast;interleaved=0-1",
                                      "m=video 96 H264/90000/704/576", "m=audio 0 G711/16000/2"),
                                1, &parsed),
            0);
  // The ID stops at the semicolon, so the timeout parameter isn't part of it.
  EXPECT_EQ(parsed.session_id, "12345678");
  EXPECT_EQ(parsed.info.video_codec, 4u);
  EXPECT_EQ(parsed.info.width, 704u);
  EXPECT_EQ(parsed.info.height, 576u);
  EXPECT_EQ(parsed.info.audio_codec, 2u);
  EXPECT_EQ(parsed.info.sample_rate, 2u);
  EXPECT_EQ(parsed.info.sample_size, 1u);
  EXPECT_EQ(parsed.info.audio_channels, 1u);

  // Codecs follow the payload type, not the encoding name: audio types 97 and 101 are accepted
  // with the made-up names X and Y. The rows also fix the rate codes 0 for 8000 Hz and 5 for 32000
  // Hz.
  const struct {
    const char* video;
    const char* audio;
    // In the order of got below: video codec, width, height, audio codec, sample rate, sample
    // size, channels.
    uint32_t codes[7];
  } cases[] = {
      {"m=video 31 H261/90000/352/288", "m=audio 8 G711/8000/1", {0, 352, 288, 1, 0, 1, 0}},
      {"m=video 34 H263/90000/176/144", "m=audio 97 X/32000/1", {1, 176, 144, 4, 5, 1, 0}},
      {"m=video 102 H265/90000/1920/1080", "m=audio 101 Y/8000/2", {5, 1920, 1080, 5, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    // parsed is reused from the previous reply, so a field the parser failed to set would show the
    // old value.
    ASSERT_EQ(HandleHttpPlayReply(Reply("HTTP/1.1 200 OK", "Session: 1", "Cseq: 1",
                                        "Transport: RTP/AVP/TCP;unicast;interleaved=0-1", c.video, c.audio),
                                  1, &parsed),
              0);
    const auto& i = parsed.info;
    const uint32_t got[7] = {i.video_codec, i.width, i.height, i.audio_codec, i.sample_rate, i.sample_size,
                             i.audio_channels};
    for (int w = 0; w < 7; ++w) EXPECT_EQ(got[w], c.codes[w]) << "word " << w;
  }
}

}  // namespace
}  // namespace palomer::test

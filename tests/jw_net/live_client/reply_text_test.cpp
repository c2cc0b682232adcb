// Reading the replies of the live exchanges: where a reply ends (header
// block, Content-Length body, the HTTP live reply's closing block), the
// header look-ups, and the tracks a DESCRIBE answer offers.
#include <gtest/gtest.h>

#include <string>

#include "jw_net/live_client/media_info.h"
#include "jw_net/live_client/reply_reader.h"
#include "jw_net/live_client/rtsp_answer.h"
#include "jw_net/live_client/sdp.h"
#include "jw_net/live_client/text_fields.h"

namespace palomer::test {
namespace {

using jwnet::live::ReplyReader;
using jwnet::live::ReplyShape;
using jwnet::live::ReplyStatus;

struct ParseCase {
  const char* name;
  std::string reply;  // the reply as it should be cut (or the whole input)
  std::string rest;   // bytes behind it
  ReplyShape shape;
  ReplyStatus status;
};

TEST(ReplyReader, FindsTheEndOfEachReplyShape) {
  const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 5\r\n\r\n";
  const std::string http = "HTTP/1.1 200 OK\r\nCseq: 1\r\nContent-Length: 4\r\n\r\nabcd";
  const std::string stream("$\x00\x00\x10", 4);
  const ParseCase cases[] = {
      {"rtsp with body", head + "v=0\r\n", "", ReplyShape::kRtsp, ReplyStatus::kOk},
      {"rtsp body then stream", head + "v=0\r\n", stream, ReplyShape::kRtsp, ReplyStatus::kOk},
      {"rtsp body incomplete", head + "v=", "", ReplyShape::kRtsp, ReplyStatus::kNoData},
      {"rtsp without length", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", stream, ReplyShape::kRtsp, ReplyStatus::kOk},
      {"headers incomplete", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n", "", ReplyShape::kRtsp, ReplyStatus::kNoData},
      {"lower-case length", "RTSP/1.0 200 OK\r\nContent-length: 2\r\n\r\nab", "", ReplyShape::kRtsp,
       ReplyStatus::kOk},
      {"unreadable length", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", "", ReplyShape::kHttpLive,
       ReplyStatus::kBadLength},
      {"length above 4096", "HTTP/1.1 200 OK\r\nContent-Length: 4097\r\n\r\n", "", ReplyShape::kHttpLive,
       ReplyStatus::kTooLong},
      {"http closing empty line", http + "\r\n", stream, ReplyShape::kHttpLive, ReplyStatus::kOk},
      {"http closing block", http + "Session: 1\r\n\r\n", stream, ReplyShape::kHttpLive, ReplyStatus::kOk},
      {"http closing block missing", http, "", ReplyShape::kHttpLive, ReplyStatus::kNoData},
      {"http without length", "HTTP/1.1 200 OK\r\n\r\nCseq: 1\r\n\r\n", stream, ReplyShape::kHttpLive,
       ReplyStatus::kOk},
      {"http 401", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", "", ReplyShape::kHttpLive,
       ReplyStatus::kUnauthorized},
      {"no end within 4096", std::string(5000, 'a'), "", ReplyShape::kRtsp, ReplyStatus::kTooLong},
      {"reply above 4096", "RTSP/1.0 200 OK\r\nContent-Length: 4060\r\n\r\n" + std::string(4060, 'b'), "",
       ReplyShape::kRtsp, ReplyStatus::kTooLong},
      {"reply of 4096", "RTSP/1.0 200 OK\r\nContent-Length: 4055\r\n\r\n" + std::string(4055, 'b'), stream,
       ReplyShape::kRtsp, ReplyStatus::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t size = 0;
    EXPECT_EQ(ReplyReader::Parse(c.reply + c.rest, c.shape, &size), c.status);
    if (c.status == ReplyStatus::kOk) {
      EXPECT_EQ(size, c.reply.size());
    }
  }
}

TEST(TextFields, HeaderLookUps) {
  const std::string reply =
      "RTSP/1.0 200 OK\r\nCSeq: 3\r\nsession :  12345678;timeout=60\r\nX-Session: no\r\n"
      "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
  EXPECT_EQ(jwnet::live::HeaderValue(reply, "Cseq").value_or(""), "3");
  EXPECT_EQ(jwnet::live::HeaderValue(reply, "Session").value_or(""), "12345678;timeout=60");
  EXPECT_FALSE(jwnet::live::HeaderValue(reply, "Range"));
  EXPECT_EQ(jwnet::live::SessionIdentifier("12345678;timeout=60").value_or(""), "12345678");
  EXPECT_EQ(jwnet::live::SessionIdentifier("  a5hT+8qQ.dOreBf6").value_or(""), "a5hT+8qQ.dOreBf6");
  // RTSP sets no upper length; a caller with a fixed field passes its own.
  EXPECT_EQ(jwnet::live::SessionIdentifier(std::string(315, 'x')).value_or(""), std::string(315, 'x'));
  EXPECT_FALSE(jwnet::live::SessionIdentifier(std::string(32, 'x'), 31));
  EXPECT_TRUE(jwnet::live::SessionIdentifier(std::string(31, 'x'), 31));
  EXPECT_FALSE(jwnet::live::SessionIdentifier(";timeout=60"));
  EXPECT_EQ(jwnet::live::StatusCode(reply).value_or(0), 200);
  EXPECT_EQ(jwnet::live::StatusCode("RTSP/1.0 454 Session Not Found\r\n").value_or(0), 454);
  EXPECT_FALSE(jwnet::live::StatusCode("garbage\r\n"));
  EXPECT_FALSE(jwnet::live::ParseLeadingNumber("99999999999"));
  EXPECT_EQ(jwnet::live::ParseLeadingNumber(" 42x").value_or(0), 42u);
}

TEST(DescribeAnswer, TracksFromControlAttributes) {
  const std::string answer =
      "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://127.0.0.1:554/11/\r\nContent-Length: 200\r\n\r\n"
      "v=0\r\ns=x\r\na=control:*\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:stream=0\r\n"
      "m=audio 0 RTP/AVP 0\r\na=control:rtsp://127.0.0.1:554/11/stream=1\r\nm=application 0 RTP/AVP 107\r\n";
  const auto d = jwnet::live::DescribeTracks(answer, "rtsp://127.0.0.1:554/11");
  ASSERT_EQ(d.tracks.size(), 2u);
  EXPECT_EQ(d.tracks[0].kind, "video");
  EXPECT_EQ(d.tracks[0].url, "rtsp://127.0.0.1:554/11/stream=0");
  EXPECT_EQ(d.tracks[1].kind, "audio");
  EXPECT_EQ(d.tracks[1].url, "rtsp://127.0.0.1:554/11/stream=1");
  EXPECT_EQ(d.aggregate, "rtsp://127.0.0.1:554/11/");
}

TEST(DescribeAnswer, NoBaseResolvesAgainstTheRequest) {
  const std::string answer =
      "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\n";
  const auto d = jwnet::live::DescribeTracks(answer, "rtsp://10.0.0.1:554/12");
  ASSERT_EQ(d.tracks.size(), 1u);
  EXPECT_EQ(d.tracks[0].url, "rtsp://10.0.0.1:554/12/trackID=1");
  EXPECT_EQ(d.aggregate, "");
}

TEST(DescribeAnswer, TrackIdCharacters) {
  char first = 'x';
  char second = 'x';
  jwnet::live::TrackIdCharacters("a=control:TRACKID=1\r\na=control:trackid=2\r\n", &first, &second);
  EXPECT_EQ(first, '1');
  EXPECT_EQ(second, '2');
  jwnet::live::TrackIdCharacters("no tracks here", &first, &second);
  EXPECT_EQ(first, '\0');
  EXPECT_EQ(second, '\0');
  jwnet::live::TrackIdCharacters("trackID=", &first, &second);
  EXPECT_EQ(first, '\0');
}

// The sound's law comes from the rtpmap of the section's first format, else
// from a static payload type; the code is the one of the stream description.
TEST(DescribeAnswer, SoundLawOfTheAudioSection) {
  const struct {
    const char* audio;  // the audio section's lines
    int payload_type;
    const char* encoding;
    int clock_rate;
    int code;  // audio code, -1: none
  } cases[] = {
      {"m=audio 0 RTP/AVP 0\r\n", 0, "", 0, 2},
      {"m=audio 0 RTP/AVP 8\r\n", 8, "", 0, 1},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", 0, "PCMU", 8000, 2},
      {"m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000/1\r\n", 8, "PCMA", 8000, 1},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 pcmu/16000\r\n", 97, "pcmu", 16000, 2},
      {"m=audio 0 RTP/AVP 97 8\r\na=rtpmap:8 PCMU/8000\r\na=rtpmap:97 PCMA/8000\r\n", 97, "PCMA", 8000, 1},
      {"m=audio 0 RTP/AVP 101\r\na=rtpmap:101 MPEG4-GENERIC/16000\r\n", 101, "MPEG4-GENERIC", 16000, 5},
      {"m=audio 0 RTP/AVP 3\r\n", 3, "", 0, -1},
      {"m=audio 0 RTP/AVP x\r\na=rtpmap:0 PCMU/8000\r\n", -1, "", 0, -1},
      {"m=audio 0 RTP/AVP 300\r\n", -1, "", 0, -1},
      {"m=audio 0\r\n", -1, "", 0, -1},
      {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0\r\n", 0, "", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audio);
    const std::string answer = std::string("RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\nm=video 0 RTP/AVP 96\r\n"
                                           "a=rtpmap:96 H264/90000\r\n") + c.audio;
    const auto d = jwnet::live::DescribeTracks(answer, "rtsp://h/11");
    EXPECT_EQ(d.audio.kind, "audio");
    EXPECT_EQ(d.audio.payload_type, c.payload_type);
    EXPECT_EQ(d.audio.encoding, c.encoding);
    EXPECT_EQ(d.audio.clock_rate, c.clock_rate);
    const auto code = jwnet::live::AudioCodecCode(d.audio.payload_type, d.audio.encoding);
    EXPECT_EQ(code ? static_cast<int>(*code) : -1, c.code);
  }
  EXPECT_EQ(jwnet::live::DescribeTracks("RTSP/1.0 200 OK\r\n\r\nm=video 0 RTP/AVP 96\r\n", "rtsp://h/11").audio.kind,
            "");
}

TEST(Sdp, ResolveControl) {
  using jwnet::live::ResolveControl;
  EXPECT_EQ(ResolveControl("rtsp://h/a/", "stream=0"), "rtsp://h/a/stream=0");
  EXPECT_EQ(ResolveControl("rtsp://h/a", "stream=0"), "rtsp://h/a/stream=0");
  EXPECT_EQ(ResolveControl("rtsp://h/a/", "/x"), "rtsp://h/a/x");
  EXPECT_EQ(ResolveControl("rtsp://h/a/", "*"), "rtsp://h/a/");
  EXPECT_EQ(ResolveControl("rtsp://h/a/", "RTSP://o/b"), "RTSP://o/b");
}

}  // namespace
}  // namespace palomer::test

// The inner pieces on their own: request header layout, reply checks,
// request records, the bounded text readers and the talk messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_header.h"
#include "reply_text.h"
#include "request_records.h"
#include "talk_messages.h"

namespace {

using namespace jwnet;

TEST(CommandHeader, RequestLayout) {
  unsigned char buf[kCommandBufferSize];
  std::memset(buf, 0xEE, sizeof buf);
  const unsigned char payload[3] = {1, 2, 3};
  ASSERT_EQ(BuildRequest(buf, 0x10000013, "user", std::string(40, 'p'), payload, 3), 91u);
  EXPECT_EQ(std::memcmp(buf, "jwnet01", 8), 0);
  EXPECT_EQ(ReadLe32(buf + 8), 91u);
  EXPECT_EQ(ReadLe32(buf + 12), 0x10000013u);
  EXPECT_EQ(ReadLe32(buf + 16), 0u);
  EXPECT_EQ(ReadLe32(buf + 20), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 24), 5), std::string("user\0", 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 56), 32), std::string(32, 'p'));
  EXPECT_EQ(buf[88], 1);
  EXPECT_EQ(buf[90], 3);
  EXPECT_EQ(buf[91], 0xEE);  // nothing written past the request
}

TEST(CommandHeader, ReplyChecks) {
  auto reply = [](uint32_t total, uint32_t result) {
    std::vector<unsigned char> r(100, 0);
    std::memcpy(r.data(), "jwnet01", 8);
    WriteLe32(r.data() + 8, total);
    WriteLe32(r.data() + 20, result);
    return r;
  };
  EXPECT_TRUE(ReplyAccepted(reply(100, 0).data(), 100));
  EXPECT_TRUE(ReplyAccepted(reply(88, 0).data(), 100));
  EXPECT_FALSE(ReplyAccepted(reply(100, 1).data(), 100));
  EXPECT_FALSE(ReplyAccepted(reply(87, 0).data(), 100));
  EXPECT_FALSE(ReplyAccepted(reply(100, 0).data(), 99));       // more announced than received
  EXPECT_FALSE(ReplyAccepted(reply(100, 0).data(), 100, 99));  // above the limit
  EXPECT_FALSE(ReplyAccepted(reply(100, 0).data(), 50));       // not even a header
}

TEST(RequestRecords, TimeSpanFieldByField) {
  JW_NET_TIME_SPAN_S span{};
  span.channel = 1;
  span.start = {13, 5, 2, 0, 10, 0, 0};
  span.end = {13, 5, 2, 0, 10, 30, 0};
  span.type = 3;
  const auto b = TimeSpanBytes(span);
  EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.end()),
            (std::vector<unsigned char>{1, 0, 0, 0,  13, 5, 2, 0, 10, 0, 0, 13,
                                        5, 2, 0, 10, 30, 0, 0, 0, 3,  0, 0, 0}));
  const auto ptz = PtzCommandBytes(2, 40);
  EXPECT_EQ(std::vector<unsigned char>(ptz.begin(), ptz.end()),
            (std::vector<unsigned char>{16, 0, 0, 0, 2, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0}));
}

TEST(ReplyText, ScansLikeTheDeviceWrites) {
  struct Case {
    const char* text;
    const char* key;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"Session-ID: 57\r\n", "Session-ID:", true, 57},
      {"Session-ID:57", "Session-ID:", true, 57},
      {"Session-ID:   -3 ", "Session-ID:", true, -3},
      {"Session-ID: 2147483647", "Session-ID:", true, 2147483647},
      {"Session-ID: -2147483648", "Session-ID:", true, -2147483647 - 1},
      {"Session-ID: 2147483648", "Session-ID:", false, 0},
      {"Session-ID: 99999999999999999999999", "Session-ID:", false, 0},
      {"Session-ID: x", "Session-ID:", false, 0},
      {"Session-ID: ", "Session-ID:", false, 0},
      {"Session-ID: -", "Session-ID:", false, 0},
      {"no key here", "Session-ID:", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = ScanAfter(c.text, c.key);
    int v = 0;
    const bool ok = s.has_value() && s->Int(&v);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  TextScanner t("  g711abc 1");
  std::string token;
  ASSERT_TRUE(t.Token(5, &token));
  EXPECT_EQ(token, "g711a");
  EXPECT_FALSE(TextScanner("   ").Token(5, &token));
  EXPECT_EQ(ReadStatusCode("HTTP/1.1 401 Unauthorized", "HTTP/1.1 "), 401);
  EXPECT_FALSE(ReadStatusCode("RTSP/1.0 200 OK", "HTTP/1.1 "));
  EXPECT_FALSE(ReadStatusCode("HTTP/1.1", "HTTP/1.1 "));
}

TEST(ReplyText, WholeMessageSize) {
  EXPECT_FALSE(HttpMessageSize("HTTP/1.1 200 OK\r\nA: b\r\n"));
  EXPECT_EQ(HttpMessageSize("HTTP/1.1 200 OK\r\n\r\n"), 19u);
  EXPECT_EQ(HttpMessageSize("HTTP/1.1 401 X\r\nContent-Length: 5\r\n\r\nab"), 42u);
  EXPECT_FALSE(HttpMessageSize("HTTP/1.1 401 X\r\nContent-Length: -5\r\n\r\n"));
  EXPECT_FALSE(HttpMessageSize("HTTP/1.1 401 X\r\nContent-Length: zz\r\n\r\n"));
}

TEST(TalkMessages, InviteReplies) {
  struct Case {
    const char* what;
    std::string reply;
    bool ok;
    int session;
  };
  const std::string fields =
      "AEnc-Format: g711a 64000 8000 1\r\nTransport-Type: tcp\r\nAudio-Port: 1200\r\n\r\n";
  const Case cases[] = {
      {"complete", "HTTP/1.1 200 OK\r\nSession-ID: 57\r\n" + fields, true, 57},
      {"fields in another order",
       "HTTP/1.1 200 OK\r\nAudio-Port: 1\r\nTransport-Type: udp\r\nAEnc-Format: g726 1 2 3\r\nSession-ID: "
       "9\r\n\r\n",
       true, 9},
      {"401", "HTTP/1.1 401 Unauthorized\r\nSession-ID: 57\r\n" + fields, false, 0},
      {"status unreadable", "HTTP/1.1 OK\r\nSession-ID: 57\r\n" + fields, false, 0},
      {"no session", "HTTP/1.1 200 OK\r\n" + fields, false, 0},
      {"no audio port",
       "HTTP/1.1 200 OK\r\nSession-ID: 5\r\nAEnc-Format: g711a 1 2 3\r\nTransport-Type: tcp\r\n", false, 0},
      {"format short of numbers",
       "HTTP/1.1 200 OK\r\nSession-ID: 5\r\nAEnc-Format: g711a 1 2\r\nTransport-Type: tcp\r\nAudio-Port: "
       "1\r\n",
       false, 0},
      {"empty", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = ParseTalkInviteReply(c.reply);
    EXPECT_EQ(r.has_value(), c.ok);
    if (r) {
      EXPECT_EQ(r->session_id, c.session);
    }
  }
}

TEST(TalkMessages, PacketLayoutAndPayloadTypes) {
  const unsigned char frame[2] = {0xAB, 0xCD};
  const auto p = BuildTalkPacket(frame, 2, TalkPayloadType(1), 0, 5000000);
  EXPECT_EQ(p, (std::vector<unsigned char>{0x24, 0, 0, 14, 0x80, 127, 0, 0, 0, 0, 0x13, 0x88, 0, 0, 0, 0,
                                           0xAB, 0xCD}));
  EXPECT_EQ(TalkPayloadType(4), 97);
  EXPECT_EQ(TalkPayloadType(5), 3);
  EXPECT_EQ(TalkPayloadType(6), 3);
  EXPECT_EQ(TalkPayloadType(0), 127);
}

TEST(TalkMessages, OverlongRequestsAreRefusedNotCut) {
  const TalkAccount account{"ipcam", std::string(300, 'k')};
  EXPECT_FALSE(BuildTalkInvite("127.0.0.1", 80, account));
  EXPECT_TRUE(BuildTalkAck("127.0.0.1", 80, account, 1));
  const TalkAccount longer{"ipcam", std::string(360, 'k')};
  EXPECT_FALSE(BuildTalkAck("127.0.0.1", 80, longer, 1));
  EXPECT_LE(BuildTalkInvite("255.255.255.255", 65535, TalkAccount{"ipcam", "k30916"})->size(),
            kMaxTalkRequest);
}

}  // namespace

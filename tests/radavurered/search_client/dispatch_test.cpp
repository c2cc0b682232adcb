// What the client does with each datagram it receives, without a network:
// replies built by the simulated device's side are fed straight to the
// dispatcher of a client whose identifier and current CSeq are known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devs_status.h"
#include "devs/client/dev_search_dispatch.h"
#include "dov_device_sim.h"

namespace devs {
namespace {

using dovsim::DovDeviceSim;

// Replies must repeat this identifier exactly, letter case included.
constexpr char kId[] = "QwErTyUiOpAsDfGhJkLzXcVbNmQwErTy";
// Exactly 32 characters: a query reply whose device identifier has another length is not matched.
constexpr char kDeviceId[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";

// One device report, copied out of the callback so that a test can look at it after Feed returns.
struct Reported {
  std::string kind;
  DevSearchDeviceRecord record;
};
// One answer to a pending query, with its texts held as own copies.
struct Answered {
  std::string status, query, reply;
};

// Holds a dispatcher whose current search is CSeq 7 and collects what it calls back. The callbacks
// run inside HandleDatagram, so tests check the vectors straight after Feed without waiting.
class DispatchTest : public ::testing::Test {
 protected:
  // Both callbacks write to vectors declared after dispatcher_, which are built later and
  // destroyed earlier than it. They must therefore not run while the dispatcher is being
  // constructed or destroyed.
  DispatchTest()
      : dispatcher_(
            kId, [this](const char* kind, const DevSearchDeviceRecord& r) { reported_.push_back({kind, r}); },
            [this](const char* status, const DevSearchQueryReply& p) {
              answered_.push_back({status, p.query, p.reply});
            }) {
    dispatcher_.SetSearchCseq(7);
  }

  // Passes a view of the string's bytes, embedded NULs included, and returns the dispatcher's
  // status.
  int Feed(const std::string& datagram) {
    return dispatcher_.HandleDatagram({reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size()});
  }

  // A good body with no camera count set, which is why the record is expected to show 0.
  static std::string GateBody() {
    dovsim::DeviceDescription d;
    d.ip = "192.168.1.10";
    d.name = "Gate";
    d.device_id = kDeviceId;
    return DovDeviceSim::Body(d);
  }

  // A body of hand-made segments: the count line and each segment's head.
  static std::string Segments(const std::string& count_line, const std::vector<std::pair<std::string, std::string>>& segs) {
    // The length is written as given and not worked out from the data, so a case can claim a false
    // one. Segments are numbered from 1.
    std::string body = count_line + "\r\n";
    int seq = 1;
    for (const auto& [length, data] : segs)
      body += "Segment-Seq:" + std::to_string(seq++) + "\r\nData-Length:" + length + "\r\n\r\n" + data;
    return body;
  }

  DevSearchDispatcher dispatcher_;
  std::vector<Reported> reported_;
  std::vector<Answered> answered_;
};

TEST_F(DispatchTest, ReplyToTheCurrentSearchIsReported) {
  EXPECT_EQ(Feed(DovDeviceSim::Reply("7", kId, GateBody())), kOk);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].kind, "200");
  EXPECT_STREQ(reported_[0].record.ip, "192.168.1.10");
  EXPECT_STREQ(reported_[0].record.device_name, "Gate");
  EXPECT_EQ(reported_[0].record.camera_count, 0);
}

TEST_F(DispatchTest, HeadBlanksAndBytesAfterTheBodyAreAccepted) {
  const std::string body = GateBody();
  // One datagram gathers the liberties allowed: blanks around the start line's words and around
  // header names and values, a parameter after the content type, a header with no value, and bytes
  // beyond Content-Length.
  EXPECT_EQ(Feed("  DOV/1.0   200   OK with words\r\n CSeq : 7 \r\nClient-ID:" + std::string(kId) +
                 "\r\nContent-Type: text/HDP; charset=x\r\nEmpty:\r\nContent-Length:" + std::to_string(body.size()) +
                 "\r\n\r\n" + body + "trailing"),
            kOk);
  EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(DispatchTest, RepliesThatAreNotForThisSearchAreIgnored) {
  const std::string body = GateBody();
  std::string lower_id = kId;
  // Changes one letter's case and nothing else, which must be enough to make the identifier
  // foreign.
  lower_id[0] = 'q';
  // Each reply misses one condition for being reported. "07" fails because CSeq is compared as
  // text, not as a number.
  const struct {
    const char* what;
    std::string datagram;
  } cases[] = {
      {"another client, letter case only", DovDeviceSim::Reply("7", lower_id, body)},
      {"no client identifier", "DOV/1.0 200 OK\r\nCSeq:7\r\nContent-Type:text/HDP\r\nContent-Length:" +
                                   std::to_string(body.size()) + "\r\n\r\n" + body},
      {"an earlier search", DovDeviceSim::Reply("6", kId, body)},
      {"CSeq with a leading zero", DovDeviceSim::Reply("07", kId, body)},
      {"no CSeq", "DOV/1.0 200 OK\r\nClient-ID:" + std::string(kId) + "\r\nContent-Type:text/HDP\r\nContent-Length:" +
                      std::to_string(body.size()) + "\r\n\r\n" + body},
      {"another status", DovDeviceSim::Reply("7", kId, body, "text/HDP", "404 Not Found")},
      {"wrong content type", DovDeviceSim::Reply("7", kId, body, "text/plain")},
      {"no content type", "DOV/1.0 200 OK\r\nCSeq:7\r\nClient-ID:" + std::string(kId) + "\r\nContent-Length:" +
                              std::to_string(body.size()) + "\r\n\r\n" + body},
      {"no body", DovDeviceSim::Reply("7", kId, "")},
  };
  for (const auto& c : cases) {
    // The status is not checked here, just that no report comes out.
    Feed(c.datagram);
    EXPECT_TRUE(reported_.empty()) << c.what;
    // Clearing keeps one wrongly accepted case from failing the cases after it.
    reported_.clear();
  }
  EXPECT_TRUE(answered_.empty());
}

TEST_F(DispatchTest, BadValuesAreDropped) {
  // 13 bytes: 11 characters, CR and LF. So "13" is the true length, "14" takes in the added NUL,
  // and "99" runs past the end.
  const std::string text = "IP=10.0.0.9\r\n";
  // A bad segment count drops the whole reply: with 3 announced and 1 present, even the intact
  // first segment is not reported.
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"NUL inside the description", Segments("Segment-Num:1", {{"14", text + std::string(1, '\0')}})},
      {"Data-Length past the end", Segments("Segment-Num:1", {{"99", text}})},
      {"more segments counted than present", Segments("Segment-Num:3", {{"13", text}})},
      {"no segments", Segments("Segment-Num:0", {})},
      {"no count line", Segments("Segments:1", {{"13", text}})},
      {"count line without colon", Segments("Segment-Num 1", {{"13", text}})},
      {"segment head line without colon", "Segment-Num:1\r\nSegment-Seq:1\r\nbroken\r\nData-Length:13\r\n\r\n" + text},
      {"empty description", Segments("Segment-Num:1", {{"0", ""}})},
      {"description of blank lines", Segments("Segment-Num:1", {{"4", "\r\n\r\n"}})},
      {"negative data length", Segments("Segment-Num:1", {{"-13", text}})},
  };
  for (const auto& c : cases) {
    Feed(DovDeviceSim::Reply("7", kId, c.body));
    EXPECT_TRUE(reported_.empty()) << c.what;
    reported_.clear();
  }
}

TEST_F(DispatchTest, MalformedDatagramsAreDropped) {
  const std::string body = GateBody();
  const std::string good = DovDeviceSim::Reply("7", kId, body);
  // Several cases are the good datagram with one change: cut before its blank line, given another
  // version in its first 7 characters, or short of its last byte.
  const struct {
    const char* what;
    std::string datagram;
  } cases[] = {
      {"empty", ""},
      {"no blank line", good.substr(0, good.find("\r\n\r\n"))},
      {"another version", "DOV/2.0" + good.substr(7)},
      {"start line of two words", "DOV/1.0 200\r\nCSeq:7\r\n\r\n"},
      {"header line without colon", "DOV/1.0 200 OK\r\nCSeq 7\r\n\r\n"},
      {"header line with empty name", "DOV/1.0 200 OK\r\n : 7\r\n\r\n"},
      {"body shorter than Content-Length", good.substr(0, good.size() - 1)},
      {"head of 2,048 bytes", "DOV/1.0 200 OK\r\nX:" + std::string(2048, 'x') + "\r\n\r\n"},
      {"unknown request", "NOTIFY * DOV/1.0\r\nCSeq:1\r\nContent-Type:text/HDP\r\nContent-Length:" +
                              std::to_string(body.size()) + "\r\n\r\n" + body},
  };
  for (const auto& c : cases) {
    // Which error comes back is left open; it just must not be kOk.
    EXPECT_NE(Feed(c.datagram), kOk) << c.what;
    EXPECT_TRUE(reported_.empty()) << c.what;
    reported_.clear();
  }
  EXPECT_EQ(Feed(good), kOk);  // and the next good one is taken
  EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(DispatchTest, HeadJustBelowTheLimitIsAccepted) {
  const std::string body = GateBody();
  std::string head = "DOV/1.0 200 OK\r\nCSeq:7\r\nClient-ID:" + std::string(kId) +
                     "\r\nContent-Type:text/HDP\r\nContent-Length:" + std::to_string(body.size()) + "\r\nPad:";
  // Pads the head to exactly 2047 bytes: the 4 taken off are the line end and blank line added
  // after the padding. The body does not count towards this limit.
  head += std::string(2047 - head.size() - 4, 'p') + "\r\n\r\n";
  ASSERT_EQ(head.size(), 2047u);
  EXPECT_EQ(Feed(head + body), kOk);
  EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(DispatchTest, AnnouncementsAreReportedWhateverTheirClient) {
  const std::string body = GateBody();
  // Neither the CSeq nor the client identifier matches this client, yet the record is reported,
  // with the method name as its kind in place of a status.
  const std::string head = "REGISTER * DOV/1.0\r\nCSeq:12345\r\nClient-ID:someone-else\r\nContent-Type:text/HDP\r\n"
                           "Content-Length:" + std::to_string(body.size()) + "\r\n\r\n";
  EXPECT_EQ(Feed(head + body), kOk);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].kind, "REGISTER");
  EXPECT_STREQ(reported_[0].record.device_id, kDeviceId);

  reported_.clear();
  // An announcement still needs a CSeq, whatever its value, and the text/HDP content type.
  Feed("REGISTER * DOV/1.0\r\nContent-Type:text/HDP\r\nContent-Length:" + std::to_string(body.size()) +
       "\r\n\r\n" + body);  // no CSeq
  Feed("REGISTER * DOV/1.0\r\nCSeq:1\r\nContent-Type:text/xml\r\nContent-Length:" + std::to_string(body.size()) +
       "\r\n\r\n" + body);
  EXPECT_TRUE(reported_.empty());
}

TEST_F(DispatchTest, QueryRepliesAnswerTheirPendingQuery) {
  // Two queries share CSeq 9 and the device, so the test can tell whether a good reply answers one
  // or both. The query under CSeq 10 must outlast the whole test.
  dispatcher_.AddPendingQuery({"9", kDeviceId, "get=1"});
  dispatcher_.AddPendingQuery({"9", kDeviceId, "get=2"});
  dispatcher_.AddPendingQuery({"10", kDeviceId, "get=3"});
  // Adds the device's identifier as a header line ahead of Content-Type, which the simulated reply
  // must contain: insert throws when the position is not found.
  auto with_device = [](std::string reply, const std::string& device) {
    return reply.insert(reply.find("Content-Type"), "Device-ID:" + device + "\r\n");
  };
  // The refused reply leaves both queries pending, as the next one shows by answering the first.
  Feed(with_device(DovDeviceSim::Reply("9", kId, GateBody()), "short"));  // identifier not 32 characters
  EXPECT_TRUE(answered_.empty());
  Feed(with_device(DovDeviceSim::Reply("9", kId, GateBody()), kDeviceId));
  ASSERT_EQ(answered_.size(), 1u);
  // A good reply answers one query, the one added first, and removes it.
  EXPECT_EQ(answered_[0].query, "get=1");
  // The body that becomes a record for a search is handed over here as text.
  EXPECT_NE(answered_[0].reply.find("Device-Name=Gate"), std::string::npos);
  EXPECT_TRUE(reported_.empty());

  // Any other status answers every query of its CSeq with an empty text.
  Feed("DOV/1.0 500 Error\r\nCSeq:9\r\nClient-ID:" + std::string(kId) + "\r\n\r\n");
  // get=1 is already gone, so get=2 is the one query left under CSeq 9.
  ASSERT_EQ(answered_.size(), 2u);
  EXPECT_EQ(answered_[1].status, "500");
  EXPECT_EQ(answered_[1].query, "get=2");
  EXPECT_EQ(answered_[1].reply, "");
  EXPECT_EQ(dispatcher_.PendingQueryCount(), 1u);
}

TEST(DispatchWithoutSearch, NothingIsReportedBeforeTheFirstSearch) {
  int reports = 0;
  // SetSearchCseq is not called here. The reply carries CSeq 0, so a search number that merely
  // started at zero must not count as a match.
  DevSearchDispatcher d(kId, [&](const char*, const DevSearchDeviceRecord&) { ++reports; }, nullptr);
  dovsim::DeviceDescription desc;
  desc.ip = "10.0.0.1";
  const std::string reply = DovDeviceSim::Reply("0", kId, DovDeviceSim::Body(desc));
  d.HandleDatagram({reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()});
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace devs

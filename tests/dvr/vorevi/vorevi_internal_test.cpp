// The library's internals on their own: request header and sequence word,
// address classification, the loss rule of live streams,
// the settings' server list and the text-RPC client's open and close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "modules/vscp/mctp/client/mctp_client.h"
#include "support/fixtures.h"
#include "vorevi/byte_order.h"
#include "vorevi/live_stream.h"
#include "vorevi/net_settings.h"
#include "vorevi/request_packet.h"

namespace vorevi {
namespace {

TEST(VoreviRequestHeader, FieldsAndPaddingOfA64ByteBody) {
  // Values 1 to 64, none of them zero, so that a shifted or missing body byte cannot be mistaken
  // for padding.
  std::vector<std::uint8_t> body(64);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i + 1);
  RequestPacket packet(25, 64, body);
  const std::uint8_t* p = packet.data();
  EXPECT_EQ(GetBe32(p + 0), 1u);
  EXPECT_EQ(GetBe32(p + 4), 25u);
  EXPECT_EQ(GetLe32(p + 12), 0u);
  // The 20 header bytes plus the 64 of the body; zeros then follow from 84 up to 499.
  EXPECT_EQ(GetBe32(p + 16), 84u);
  for (std::size_t i = 0; i < body.size(); ++i) ASSERT_EQ(p[20 + i], body[i]) << i;
  for (std::size_t i = 84; i < 500; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(RequestPacket::size(), 500u);
}

TEST(VoreviRequestHeader, SequenceRunsToTenThousandThenRestarts) {
  // Bring the counter to a known point: after a value of 0 it counts up.
  std::uint32_t v;
  // The counter is shared by the whole process, so its start depends on earlier tests. A full
  // cycle has 10001 values, 0 to 10000, which bounds this loop.
  do v = NextSequenceWord();
  while (v != 0);
  std::uint8_t header[20];
  for (std::uint32_t expect = 1; expect <= 10000; ++expect) {
    BuildRequestHeader(header, 3, 0);
    ASSERT_EQ(GetLe32(header + 8), expect);
  }
  // The last word was 10000, or 0x2710, written least significant byte first.
  EXPECT_EQ(header[8], 0x10);
  EXPECT_EQ(header[9], 0x27);
  EXPECT_EQ(header[10], 0x00);
  EXPECT_EQ(header[11], 0x00);
  // One more step leads to 0, not to 10001.
  BuildRequestHeader(header, 3, 0);
  EXPECT_EQ(GetLe32(header + 8), 0u);
}

TEST(VoreviRequestHeader, SequenceWordsAreDistinctAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;  // 8000 < 10001: no value repeats
  std::uint32_t v;
  do v = NextSequenceWord();
  while (v != 0);
  // Sized before the threads start. Each thread appends to its own inner vector, so the counter is
  // the only thing they share.
  std::vector<std::vector<std::uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) seen[t].push_back(NextSequenceWord());
    });
  for (auto& t : threads) t.join();
  // One slot for each possible word, 0 to 10000; a slot that is already set means two calls drew
  // the same value.
  std::vector<bool> hit(10001);
  for (const auto& s : seen)
    for (std::uint32_t w : s) {
      ASSERT_LE(w, 10000u);
      ASSERT_FALSE(hit[w]) << w;
      hit[w] = true;
    }
}

// Unlike the sequence word, a given identifier is written most significant byte first, in the same
// place at offset 8.
TEST(VoreviRequestHeader, IdentifierIsBigEndianAndTimeBasedWhenNoneGiven) {
  std::uint8_t header[20];
  std::uint32_t id = 0x01020304;
  BuildRequestHeaderWithId(header, 30, 4, &id);
  EXPECT_EQ(header[8], 1);
  EXPECT_EQ(header[11], 4);
  // 20 header bytes plus a body of 4.
  EXPECT_EQ(GetBe32(header + 16), 24u);
  // Zero asks the function to choose an identifier. It writes the choice back to id, which must
  // match the header and stay below 100000.
  id = 0;
  BuildRequestHeaderWithId(header, 29, 0, &id);
  EXPECT_LT(id, 100000u);
  EXPECT_EQ(GetBe32(header + 8), id);
}

// The classifier changes its argument in place; rewritten is the text expected afterwards.
struct AddressCase {
  const char* text;
  AddressKind kind;
  const char* rewritten;
};

TEST(VoreviAddressClassifier, Table) {
  const AddressCase cases[] = {
      {"http://192.168.001.010", AddressKind::kDotted, "192.168.1.10"},
      {"010.001.002.003", AddressKind::kDotted, "10.1.2.3"},
      {"10.0.0.1", AddressKind::kDotted, "10.0.0.1"},
      {"0.0.0.1", AddressKind::kTooManyZeros, "0.0.0.1"},
      {"0.0.1.1", AddressKind::kDotted, "0.0.1.1"},
      {"000.0.0.0", AddressKind::kTooManyZeros, "0.0.0.0"},
      {"1.1", AddressKind::kInvalidLength, "1.1"},
      {"1.2.3", AddressKind::kHostName, "1.2.3"},
      {"1.2.3.4.5", AddressKind::kHostName, "1.2.3.4.5"},
      {"1.2.3.256", AddressKind::kHostName, "1.2.3.256"},
      {"1.2..4", AddressKind::kHostName, "1.2..4"},
      {"1.2.3.-4", AddressKind::kHostName, "1.2.3.-4"},
      {"dvr.example", AddressKind::kHostName, "dvr.example"},
      {"localhost", AddressKind::kHostName, "localhost"},
      {"a//b//c.example", AddressKind::kHostName, "b//c.example"},
      {"x//1.2", AddressKind::kInvalidLength, "1.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh copy, since the call rewrites it.
    std::string text = c.text;
    EXPECT_EQ(NetSettings::ClassifyAddress(text), c.kind);
    EXPECT_EQ(text, c.rewritten);
  }
  // 64 characters are the longest text accepted; one more is refused before it could count as a
  // host name.
  std::string long_text(65, 'a');
  EXPECT_EQ(NetSettings::ClassifyAddress(long_text), AddressKind::kInvalidLength);
  std::string max_text(64, 'a');
  EXPECT_EQ(NetSettings::ClassifyAddress(max_text), AddressKind::kHostName);
}

TEST(VoreviSettings, DirectoryServerList) {
  // Of the five entries, the empty one and the one without a host are dropped. Spaces around an
  // entry are removed, and an entry without a port takes the default 8888.
  const auto s = NetSettings::ParseServerList(" one.example , 127.0.0.1:9000,,two:x, :77 ", 8888);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].host, "one.example");
  EXPECT_EQ(s[0].port, 8888);
  EXPECT_EQ(s[1].host, "127.0.0.1");
  EXPECT_EQ(s[1].port, 9000);
  EXPECT_EQ(s[2].host, "two:x");  // not a port: kept as the name
  EXPECT_TRUE(NetSettings::ParseServerList("", 8888).empty());
}

TEST(VoreviSettings, FileValuesAndEnvironmentOverrides) {
  const std::string dir = palomer::test::ScratchDir("vorevi_settings");
  const std::string path = dir + "/XJ_VorEvi.ini";
  // Section and key are in lower case on purpose for the timeout: names must be found whatever
  // their case. The temporary stream closes at the end of the statement, so the file is complete
  // before it is loaded.
  std::ofstream(path) << "[network]\nconnecttimeoutms = 2500\n"
                         "DirectoryServers=a.example:1, b.example\nDirectoryPort=9999\n";
  auto& settings = NetSettings::Instance();
  settings.LoadFile(path);
  EXPECT_EQ(settings.ConnectTimeoutMs(), 2500);
  const auto servers = settings.DirectoryServers();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].host, "a.example");
  EXPECT_EQ(servers[0].port, 1);
  // b.example has no port of its own and takes DirectoryPort from the file.
  EXPECT_EQ(servers[1].port, 9999);
  ::setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", "1234", 1);
  ::setenv("XJ_VOREVI_DIRECTORY_SERVERS", "c.example", 1);
  // The file is not loaded again here, so the environment must be consulted when a value is asked
  // for.
  EXPECT_EQ(settings.ConnectTimeoutMs(), 1234);
  ASSERT_EQ(settings.DirectoryServers().size(), 1u);
  // Servers from the environment still take their default port from the file.
  EXPECT_EQ(settings.DirectoryServers()[0].port, 9999);
  ::setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", "not a number", 1);
  // An override that is no number is ignored, and the file's value counts again.
  EXPECT_EQ(settings.ConnectTimeoutMs(), 2500);
  ::unsetenv("XJ_VOREVI_CONNECT_TIMEOUT_MS");
  ::unsetenv("XJ_VOREVI_DIRECTORY_SERVERS");
  // Back to the defaults for the tests that follow.
  std::ofstream(path, std::ios::trunc)
      << "[Network]\nConnectTimeoutMs=10000\nDirectoryServers=\nDirectoryPort=8888\n";
  // The settings are one object for the whole process, so the test's values would otherwise stay
  // in force.
  settings.LoadFile(path);
  EXPECT_EQ(settings.ConnectTimeoutMs(), NetSettings::kDefaultConnectTimeoutMs);
  EXPECT_TRUE(settings.DirectoryServers().empty());
}

// A stream is lost by either of two ways: eleven empty rounds in a row on a closed connection, for
// any model, or silence longer than 5000, only for models that are watched for it.
TEST(VoreviLiveLossRule, ClosedConnectionSilenceAndModels) {
  struct Case {
    std::uint32_t model;
    bool delivers;
    bool lost_by_silence;
  };
  // 0x01000509 delivers but is not watched for silence; the last two models neither deliver nor
  // are watched.
  const Case cases[] = {
      {0x01000207, true, true},  {0x01000210, true, true},  {0x01000401, true, true},
      {0x01000402, true, true},  {0x01000403, true, true},  {0x01000508, true, true},
      {0x01000600, true, true},  {0x01000509, true, false}, {0x01000206, false, false},
      {0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model);
    {
      LiveLossRule rule(c.model);
      EXPECT_EQ(rule.delivers(), c.delivers);
      rule.OnData(0);
      // Ten rounds of a closed connection are tolerated, the eleventh is a
      // loss, whatever the model.
      for (int i = 1; i <= 10; ++i) {
        // The times reach only 110, far below the silence limit, so the number of rounds alone
        // decides here.
        rule.OnEmpty(i * 10, true);
        EXPECT_FALSE(rule.Lost(i * 10));
      }
      rule.OnEmpty(110, true);
      EXPECT_TRUE(rule.Lost(110));
    }
    {
      LiveLossRule rule(c.model);
      rule.OnData(0);
      rule.OnEmpty(5000, false);
      // Exactly 5000 is still within the limit; 5001 is the first time that is over it.
      EXPECT_FALSE(rule.Lost(5000));
      rule.OnEmpty(5001, false);
      EXPECT_EQ(rule.Lost(5001), c.lost_by_silence);
      // Data resets the rule.
      rule.OnData(5002);
      EXPECT_FALSE(rule.Lost(5002));
    }
  }
}

// Bytes that complete no picture (a stream that trickles, or noise) keep a
// watched stream no longer than silence would; they still end a row of
// empty rounds.
TEST(VoreviLiveLossRule, BytesWithoutAWholePictureRunOutTheSilenceWait) {
  struct Case {
    std::uint32_t model;
    bool watches;
  };
  for (const Case c : {Case{0x01000207, true}, Case{0x01000600, true}, Case{0x01000509, false},
                       Case{0x01000206, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model);
    LiveLossRule rule(c.model);
    EXPECT_EQ(rule.watches(), c.watches);
    rule.OnData(0);
    // Five arrivals without a picture do not restart the wait, which still runs from the data at 0
    // and so ends at 5001.
    for (std::int64_t t = 1000; t <= 5000; t += 1000) {
      rule.OnDataWithoutPicture(t);
      EXPECT_FALSE(rule.Lost(t)) << t;
    }
    rule.OnDataWithoutPicture(5001);
    EXPECT_EQ(rule.Lost(5001), c.watches);
    rule.OnData(5002);
    EXPECT_FALSE(rule.Lost(5002));

    LiveLossRule closing(c.model);
    closing.OnData(0);
    // Ten empty rounds use up what is tolerated. The bytes at 11 start the row again, so ten more
    // pass up to 21 and the loss comes at 22; without that restart it would come at 12.
    for (int i = 1; i <= 10; ++i) closing.OnEmpty(i, true);
    closing.OnDataWithoutPicture(11);
    for (int i = 12; i <= 21; ++i) closing.OnEmpty(i, true);
    EXPECT_FALSE(closing.Lost(21));
    closing.OnEmpty(22, true);
    EXPECT_TRUE(closing.Lost(22));
  }
}

// Each refused open must leave the client closed, as the later successful one with the same object
// shows.
TEST(VoreviMctpClient, OpenChecksAndCloseClears) {
  mctp::MctpClient client;
  EXPECT_EQ(client.Open(nullptr), mctp::kErrBadArgument);
  mctp::MctpClientConfig config;
  config.port = 8000;
  config.user = "admin";
  config.password = "secret";
  // Mode 3 is refused and 2 accepted; below, options[1] is refused at 4 and accepted at 3. Between
  // the last refusal and the success only that option changes, so it is the cause.
  config.mode = 3;
  EXPECT_EQ(client.Open(&config), mctp::kErrBadArgument);
  config.mode = 2;
  config.options[1] = 4;
  EXPECT_EQ(client.Open(&config), mctp::kErrBadArgument);
  config.options[1] = 3;
  EXPECT_EQ(client.Open(&config), mctp::kOk);
  EXPECT_TRUE(client.is_open());
  EXPECT_EQ(client.config().port, 8000);
  // The test never sets a timeout, so five seconds is the default.
  EXPECT_EQ(client.config().timeout.tv_sec, 5);
  // An open client refuses another open, even with the same configuration, until it is closed.
  EXPECT_EQ(client.Open(&config), mctp::kErrAlreadyOpen);
  EXPECT_EQ(client.NextRequestNumber(), 1u);
  EXPECT_EQ(client.Close(), mctp::kOk);
  EXPECT_FALSE(client.is_open());
  EXPECT_TRUE(client.config().password.empty());
  // The counter survives a close and a new open.
  EXPECT_EQ(client.Open(&config), mctp::kOk);
  EXPECT_EQ(client.NextRequestNumber(), 2u);
}

}  // namespace
}  // namespace vorevi

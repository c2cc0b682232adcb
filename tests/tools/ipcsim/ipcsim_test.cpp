// The camera simulator on its own, spoken to with hand-made bytes: the
// command protocol and HTTP on one port, accounts, scripts and the log of
// received bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipc_sim.h"

namespace {

// Connects over loopback and returns the socket, which the caller must close. A failed connect is
// recorded but does not stop the test, so the descriptor comes back even then.
int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

// Everything the simulator sends until it closes (or 5 s of silence).
std::vector<uint8_t> Exchange(uint16_t port, const std::vector<uint8_t>& request,
                              bool close_after_reply = false, std::size_t reply_size = 0) {
  const int fd = Connect(port);
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  pollfd p{fd, POLLIN, 0};
  // Three things end the loop: five seconds without data, a close or error from recv, or enough
  // bytes when the caller gave a size.
  while (::poll(&p, 1, 5000) > 0) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
    // For replies of known length, so that a connection the peer leaves open does not cost the
    // full five-second wait. Bytes that came in the same read are kept, so a reply that is too
    // long can still show.
    if (close_after_reply && out.size() >= reply_size) break;
  }
  ::close(fd);
  return out;
}

// Builds a request: an 88-byte head, then the payload. The user name fills bytes 24 to 55 and the
// password 56 to 87; shorter ones are padded with zeros, longer ones are cut at 32 bytes.
std::vector<uint8_t> Command(uint32_t code, const std::string& user, const std::string& password,
                             const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> r(88, 0);
  // Eight bytes are the seven letters and their terminating zero.
  std::memcpy(r.data(), "jwnet01", 8);
  // The length counts the head too: a 32-byte payload gives 120.
  ipcsim::PutU32(r, 8, static_cast<uint32_t>(88 + payload.size()));
  ipcsim::PutU32(r, 12, code);
  std::memcpy(r.data() + 24, user.data(), std::min<std::size_t>(user.size(), 32));
  std::memcpy(r.data() + 56, password.data(), std::min<std::size_t>(password.size(), 32));
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

class IpcSimTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so the connection and command counts below start from
  // nothing.
  void SetUp() override { ASSERT_TRUE(sim_.Start()); }
  ipcsim::IpcSim sim_;
};

TEST_F(IpcSimTest, AnswersCommandsByAccount) {
  struct Case {
    const char* what;
    uint32_t code;
    std::string password;
    uint32_t result;
    std::size_t payload;
  };
  const Case cases[] = {
      {"device information", 0x10000001, "admin", 0, 372},
      {"wrong password", 0x10000001, "nope", 2, 0},
      {"unknown code", 0x10000003, "admin", 1, 0},
      {"stream number", 0x15487132, "admin", 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = Exchange(sim_.port(), Command(c.code, "admin", c.password), true, 88 + c.payload);
    // The size must hold before the fixed offsets below are read. A refusal is the bare 88-byte
    // head, with the code echoed at 12 and the result at 20.
    ASSERT_EQ(reply.size(), 88 + c.payload);
    EXPECT_EQ(std::memcmp(reply.data(), "jwnet01", 8), 0);
    EXPECT_EQ(ipcsim::GetU32(reply.data() + 8), 88 + c.payload);
    EXPECT_EQ(ipcsim::GetU32(reply.data() + 12), c.code);
    EXPECT_EQ(ipcsim::GetU32(reply.data() + 20), c.result);
  }
  const auto info = Exchange(sim_.port(), Command(0x10000001, "admin", "admin"), true, 88 + 372);
  // The last four of the 372 payload bytes, at 456 to 459 of the 460-byte reply.
  EXPECT_EQ(ipcsim::GetU32(info.data() + 88 + 368), 1u);
}

TEST_F(IpcSimTest, HttpAndCommandsShareThePort) {
  const std::string get = "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n";
  // No size is given, so this reads until the simulator closes the connection or falls silent.
  const auto reply = Exchange(sim_.port(), std::vector<uint8_t>(get.begin(), get.end()));
  EXPECT_EQ(std::string(reply.begin(), reply.end()).rfind("HTTP/1.1 404", 0), 0u);
  const auto connections = sim_.Connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_TRUE(connections[0].http);
  EXPECT_EQ(connections[0].received, std::vector<uint8_t>(get.begin(), get.end()));
}

TEST_F(IpcSimTest, ScriptsApplyAsManyTimesAsAsked) {
  ipcsim::Script s;
  s.result = 9;
  s.times = 2;
  sim_.SetScript(0x10000007, s);
  std::vector<uint32_t> results;
  // Each round opens its own connection, so the script's count has to last across connections: two
  // answers of 9, then the normal 0.
  for (int i = 0; i < 3; ++i) {
    const auto reply = Exchange(sim_.port(), Command(0x10000007, "admin", "admin"), true, 88);
    ASSERT_GE(reply.size(), 88u);
    results.push_back(ipcsim::GetU32(reply.data() + 20));
  }
  EXPECT_EQ(results, (std::vector<uint32_t>{9, 9, 0}));
  const auto commands = sim_.Commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].answered_result, 9u);
  EXPECT_EQ(commands[2].answered_result, 0u);
}

TEST_F(IpcSimTest, SetsOverwriteRecordsAndLongerOnesAreRefused) {
  std::vector<uint8_t> record(32, 0x42);
  std::fill(record.begin() + 4, record.begin() + 8, 0);  // the colour record of channel 0
  auto reply = Exchange(sim_.port(), Command(267, "admin", "admin", record), true, 88);
  EXPECT_EQ(ipcsim::GetU32(reply.data() + 20), 0u);
  // Command 267 writes the record that is kept under 0x10000007.
  EXPECT_EQ(*sim_.Record(0x10000007), record);
  // Now 33 bytes, one more than the stored record.
  record.push_back(1);
  reply = Exchange(sim_.port(), Command(267, "admin", "admin", record), true, 88);
  EXPECT_EQ(ipcsim::GetU32(reply.data() + 20), 1u);
}

TEST_F(IpcSimTest, DownloadSendsTheAnnouncedTotalThenCloses) {
  ipcsim::RecordedFile f;
  f.name = "a.264";
  f.stream.assign(5000, 7);
  sim_.AddRecording(f);
  std::vector<uint8_t> request(144, 0);
  std::memcpy(request.data(), "a.264", 5);
  const auto reply = Exchange(sim_.port(), Command(6, "admin", "admin", request));
  // A head of 88, then 16 bytes that start with the total, then the 5000 stream bytes: 5104 in
  // all.
  ASSERT_EQ(reply.size(), 88u + 16 + 5000);
  EXPECT_EQ(ipcsim::GetU32(reply.data() + 88), 5000u);
  EXPECT_EQ(ipcsim::GetU32(reply.data() + 92), 0u);
}

}  // namespace

// The small services through the exports: address check and resolution,
// MD5, and the directory lookup against the simulator's directory server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "XJ_VorEvi.h"
#include "sim_fixture.h"
#include "support/fixtures.h"

namespace vorevi::test {
namespace {

// Checks host address parsing, MD5 digests and the directory lookup by calling the exported
// functions directly. The address and digest tests run without a simulator, while the lookup tests
// share a fixture that starts one knowing a single identifier. That fixture passes the server list
// through an environment variable, with a refusing port ahead of the simulator. Tests may script
// how the next answer is cut up, and must do so before the lookup it is meant for. They then
// compare the returned fields with the entry and the recorded requests with the expected bytes.
struct HostCase {
  const char* address;
  int result;
  const char* dotted;
};

TEST(VoreviHostByName, AddressesThatNeedNoNameServer) {
  const HostCase cases[] = {
      {"192.168.1.10", 0, "192.168.1.10"},
      {"http://192.168.001.010", 0, "192.168.1.10"},
      {"10.0.0.1", 0, "10.0.0.1"},
      {"0.0.1.1", 0, "0.0.1.1"},
      {"localhost", 0, "127.0.0.1"},
      {"0.0.0.1", QZ_DVR_NET_E_ADDRESS, nullptr},
      {"0.0.0.0", QZ_DVR_NET_E_ADDRESS, nullptr},
      {"1.1", QZ_DVR_NET_E_ADDRESS, nullptr},
      {"", QZ_DVR_NET_E_ADDRESS, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The preset text shows whether a refused address leaves the output alone. Sixteen bytes hold
    // the longest dotted form, 15 characters, plus its terminating zero.
    char out[16] = "unchanged";
    EXPECT_EQ(QZ_DVR_NET_GetHostByName(c.address, out), c.result);
    if (c.dotted != nullptr) EXPECT_STREQ(out, c.dotted);
    else EXPECT_STREQ(out, "unchanged");
  }
  char out[16];
  EXPECT_EQ(QZ_DVR_NET_GetHostByName(nullptr, out), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetHostByName("10.0.0.1", nullptr), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetHostByName(std::string(65, 'a').c_str(), out), QZ_DVR_NET_E_ADDRESS);
}

// The length selects the mode: a positive one digests that many bytes of memory, 0 takes the first
// argument as a path, and a negative one gives null.
TEST(VoreviMd5, MemoryAndFiles) {
  const char* abc = QZ_DVR_NET_GetMD5Code("abc", 3);
  ASSERT_NE(abc, nullptr);
  EXPECT_STREQ(abc, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_STREQ(QZ_DVR_NET_GetMD5Code("", 0), nullptr);  // a file with an empty name
  EXPECT_EQ(QZ_DVR_NET_GetMD5Code(nullptr, 3), nullptr);
  EXPECT_EQ(QZ_DVR_NET_GetMD5Code("abc", -1), nullptr);

  const std::string dir = palomer::test::ScratchDir("vorevi_md5");
  const std::string path = dir + "/data.bin";
  const auto data = RandomBytes(5000, 7);  // several read pieces
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const std::string memory = QZ_DVR_NET_GetMD5Code(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<int>(data.size()));
  const char* file = QZ_DVR_NET_GetMD5Code(path.c_str(), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(memory, file);
  // The memory text is kept apart from the file text.
  EXPECT_STREQ(QZ_DVR_NET_GetMD5Code("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
  // The pointer from the file call is read again after another memory digest; with one shared
  // buffer it would now show the digest of "abc".
  EXPECT_EQ(std::string(file), memory);
  EXPECT_EQ(QZ_DVR_NET_GetMD5Code((dir + "/missing").c_str(), 0), nullptr);
  EXPECT_EQ(QZ_DVR_NET_GetMD5Code(dir.c_str(), 0), nullptr);  // a folder
}

// A local port on which nothing listens: connects are refused.
class RefusingPort {
 public:
  // The call stays in the body because port_ is initialised after fd_: from the initialiser list,
  // the port written here would be overwritten with 0.
  RefusingPort() { fd_ = BindLoopback(&port_); }
  ~RefusingPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class VoreviDirectory : public SimTest {
 protected:
  void SetUp() override {
    dvrsim::DvrSimConfig config;
    config.directory = true;
    sim_ = &StartSim(config);
    dvrsim::DirectoryEntry entry;
    entry.ip = {192, 168, 7, 9};
    entry.media_port = 9101;
    entry.command_port = 8000;
    sim_->AddDirectoryEntry("DVR-0001", entry);
    UseServers("127.0.0.1:" + std::to_string(refusing_.port()) + ",127.0.0.1:" +
               std::to_string(sim_->directory_port()));
  }
  // The variable belongs to the whole process, so leaving it set would carry this server list into
  // later tests.
  void TearDown() override {
    ::unsetenv("XJ_VOREVI_DIRECTORY_SERVERS");
    SimTest::TearDown();
  }
  static void UseServers(const std::string& list) {
    ::setenv("XJ_VOREVI_DIRECTORY_SERVERS", list.c_str(), 1);
  }

  RefusingPort refusing_;
  dvrsim::DvrSim* sim_ = nullptr;
};

TEST_F(VoreviDirectory, FirstServerRefusesSecondAnswersInPieces) {
  sim_->ScriptDirectory(dvrsim::SplitAt({40}));
  QZ_DVR_NET_DVR_ADDR_S reply{};
  // Here 1 means found and 0 not found, unlike the calls above where 0 is success.
  ASSERT_EQ(QZ_DVR_NET_GetDvrIpPort("DVR-0001", &reply), 1);
  EXPECT_EQ(reply.ip[0], 192);
  EXPECT_EQ(reply.ip[3], 9);
  // Ports come low byte first: 9101 is 141 + 35 * 256.
  EXPECT_EQ(reply.media_port[0] | reply.media_port[1] << 8, 9101);
  EXPECT_EQ(reply.command_port[0] | reply.command_port[1] << 8, 8000);
  // The request: little-endian 50, the identifier, zeros.
  std::vector<std::uint8_t> request;
  AppendLe(request, 50);
  const auto id = Padded("DVR-0001", 68);
  request.insert(request.end(), id.begin(), id.end());
  const auto requests = sim_->DirectoryRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes, request);
  // The connection carried these 72 bytes, 4 for the number and 68 for the identifier, and nothing
  // more.
  EXPECT_EQ(sim_->ReceivedBytes(requests[0].connection), request);
}

TEST_F(VoreviDirectory, ReplyInThreePiecesAndTooManyPieces) {
  // Two cuts make three pieces, just within the read limit.
  sim_->ScriptDirectory(dvrsim::SplitAt({10, 50}));
  QZ_DVR_NET_DVR_ADDR_S reply{};
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("DVR-0001", &reply), 1);
  // Four pieces need more than the three reads a server gets.
  sim_->ScriptDirectory(dvrsim::SplitAt({10, 30, 50}));
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("DVR-0001", &reply), 0);
  EXPECT_EQ(reply.ip[0], 0);  // the reply is cleared
}

TEST_F(VoreviDirectory, UnknownIdentifiersAndBadArguments) {
  QZ_DVR_NET_DVR_ADDR_S reply{};
  // A nonzero start value makes the later check for 0 prove that a failed lookup clears the reply.
  reply.ip[0] = 1;
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("NO-SUCH-DVR", &reply), 0);
  EXPECT_EQ(reply.ip[0], 0);
  EXPECT_EQ(sim_->DirectoryRequests().size(), 1u);
  // 68 characters cannot be sent: no request at all.
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort(std::string(68, 'D').c_str(), &reply), 0);
  EXPECT_EQ(sim_->DirectoryRequests().size(), 1u);
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort(nullptr, &reply), 0);
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("DVR-0001", nullptr), 0);
  // No servers configured: not found.
  UseServers("");
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("DVR-0001", &reply), 0);
}

TEST_F(VoreviDirectory, ServerThatClosesEarlyIsSkipped) {
  // Both servers are the simulator: the first answer is cut short, the
  // second is whole.
  UseServers("127.0.0.1:" + std::to_string(sim_->directory_port()) + ",127.0.0.1:" +
             std::to_string(sim_->directory_port()));
  // The script spends itself on the first connection, so the second answer arrives whole.
  sim_->ScriptDirectory(dvrsim::CloseAfter(30));
  QZ_DVR_NET_DVR_ADDR_S reply{};
  EXPECT_EQ(QZ_DVR_NET_GetDvrIpPort("DVR-0001", &reply), 1);
  EXPECT_EQ(sim_->DirectoryRequests().size(), 2u);
  EXPECT_EQ(reply.ip[2], 7);
}

}  // namespace
}  // namespace vorevi::test

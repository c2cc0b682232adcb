// The search client against simulated devices inside a private network
// namespace, on the real group and ports: what it sends, what it reports,
// what it ignores, and its start and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/devs_status.h"
#include "devs/client/qz_vscp_devs_cli_app.h"
#include "dov_device_sim.h"
#include "support/netns.h"

namespace {

using dovsim::DeviceDescription;
using dovsim::DovDeviceSim;
using dovsim::ReceivedRequest;

// Collects what the client reports, from its receive thread.
class Results {
 public:
  // Static, so that it can be passed as a plain function pointer; user carries the Results object.
  // The record is copied into the list under the lock, so the test does not depend on how long the
  // client keeps its own.
  static int Callback(DevSearchContext*, const char* kind, const DevSearchDeviceRecord* record, void* user) {
    auto* self = static_cast<Results*>(user);
    std::lock_guard guard(self->lock_);
    self->items_.emplace_back(kind, *record);
    self->changed_.notify_all();
    return 0;
  }
  // Returns true once at least count results are in, including those that came before the call,
  // and false after ms milliseconds. A test that needs an exact number must check the size itself.
  bool WaitFor(std::size_t count, int ms = 10000) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return items_.size() >= count; });
  }
  // Returns a copy, so the test can read it while the receive thread goes on adding.
  std::vector<std::pair<std::string, DevSearchDeviceRecord>> Items() {
    std::lock_guard guard(lock_);
    return items_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, DevSearchDeviceRecord>> items_;
};

// One letter marks the whole device: it ends the MAC address and, repeated 32 times, forms the
// identifier.
DeviceDescription Device(const std::string& ip, const std::string& name, char id_letter) {
  DeviceDescription d;
  d.ip = ip;
  d.mask = "255.255.255.0";
  d.mac = "00:11:22:33:44:0" + std::string(1, id_letter);
  d.device_id = std::string(32, id_letter);
  d.model = "JW_IPC";
  d.software_version = "V1.2";
  d.name = name;
  d.http_port = "80";
  d.camera_count = 4;
  return d;
}

// Runs one client per test and gathers its reports in results_. Tests are skipped, not failed,
// where the namespace has no veth pair.
class SearchClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PALOMER_REQUIRE_PRIVATE_NETNS();
    if (std::getenv("PALOMER_NETNS_VETH") == nullptr) GTEST_SKIP() << "no veth pair in the namespace";
  }
  // Also runs after a skipped or failed test; with no client running it returns an error that is
  // ignored here. Stopping joins the receive thread, so no callback can reach results_ once the
  // fixture is destroyed.
  void TearDown() override { DevSearchUninit(); }

  // The callback is set before a search is sent, so no reply is missed. A failed ASSERT leaves
  // this helper but not the calling test.
  void StartClient() {
    ASSERT_EQ(DevSearchInit(), 0);
    ASSERT_EQ(devs::ClientIdentifier().size(), 32u);
    DevSearchSetResultCallback(&Results::Callback, &results_);
  }

  Results results_;
};

TEST_F(SearchClientTest, SendsTheExactSearchMessage) {
  DovDeviceSim device(Device("10.99.0.2", "gate", 'A'));
  // The device must be listening before the search goes out, since a datagram sent earlier would
  // be lost.
  ASSERT_TRUE(device.Start());
  StartClient();
  ASSERT_EQ(DevSearchStart(), 0);
  ASSERT_TRUE(device.WaitForRequests(1, 10000));

  const ReceivedRequest request = device.Requests()[0];
  const std::string id = devs::ClientIdentifier();
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }));
  // The whole message is compared, so header order, line ends and the absence of blanks after the
  // colons are fixed too.
  EXPECT_EQ(request.raw, "SEARCH * DOV/1.0\r\nCSeq:1\r\nClient-ID:" + id +
                             "\r\nAccept-Type:text/HDP\r\nContent-Length:0\r\n\r\n");
  // The search must leave from the port on which the client receives.
  EXPECT_EQ(ntohs(request.from.sin_port), 8004);

  ASSERT_TRUE(results_.WaitFor(1));
  const auto [kind, r] = results_.Items()[0];
  EXPECT_EQ(kind, "200");
  EXPECT_STREQ(r.ip, "10.99.0.2");
  EXPECT_STREQ(r.device_name, "gate");
  EXPECT_STREQ(r.device_id, std::string(32, 'A').c_str());
  EXPECT_STREQ(r.model, "JW_IPC");
  EXPECT_STREQ(r.http_port, "80");
  EXPECT_EQ(r.camera_count, 4);
}

TEST_F(SearchClientTest, FindsEveryDeviceOnTheGroup) {
  DovDeviceSim a(Device("10.99.0.2", "first", 'A'));
  DovDeviceSim b(Device("10.99.0.3", "second", 'B'));
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  StartClient();
  DevSearchStart();
  ASSERT_TRUE(results_.WaitFor(2));
  std::vector<std::string> names;
  for (const auto& [kind, r] : results_.Items()) names.push_back(r.device_name);
  // The two replies may arrive in either order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SearchClientTest, RepliesNotMeantForTheCurrentSearchAreIgnored) {
  DovDeviceSim device(Device("10.99.0.2", "gate", 'A'));
  // For every search the device first sends what the client must ignore,
  // then the one good reply.
  device.SetReplyScript([](const ReceivedRequest& req, const std::string& good) {
    const std::string cseq = req.Header("CSeq").value_or("");
    const std::string id = req.Header("Client-ID").value_or("");
    std::string other_id = id;
    // Changes the first letter to one that surely differs and keeps the length, so the identifier
    // fails on its content alone.
    other_id[0] = other_id[0] == 'a' ? 'b' : 'a';
    const std::string body = DovDeviceSim::Body(Device("10.99.0.9", "bad", 'Z'));
    // The description line is 12 characters plus CR and LF; the NUL makes 15, so Data-Length is
    // true and the NUL is what must cause the drop.
    const std::string nul_body = "Segment-Num:1\r\nSegment-Seq:1\r\nData-Length:15\r\n\r\nIP=10.99.0.9\r\n" + std::string(1, '\0');
    // CSeq minus 1 is 0 for the first search and 1, the search before, for the second. The bad
    // replies describe a device named "bad", so one taken by mistake shows in the names as well as
    // in the count.
    return std::vector<std::string>{
        DovDeviceSim::Reply(cseq, other_id, body),
        DovDeviceSim::Reply(std::to_string(std::stoul(cseq) - 1), id, body),
        DovDeviceSim::Reply(cseq, id, nul_body),
        DovDeviceSim::Reply(cseq, id, body, "text/plain"),
        DovDeviceSim::Reply(cseq, id, body, "text/HDP", "404 Not Found"),
        good,
    };
  });
  ASSERT_TRUE(device.Start());
  StartClient();
  DevSearchStart();
  ASSERT_TRUE(results_.WaitFor(1));
  DevSearchStart();  // a second search: its replies alone count
  ASSERT_TRUE(results_.WaitFor(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for a wrongly taken reply
  const auto items = results_.Items();
  // Exactly two, since WaitFor is also satisfied by more.
  ASSERT_EQ(items.size(), 2u);
  for (const auto& [kind, r] : items) EXPECT_STREQ(r.device_name, "gate");
}

TEST_F(SearchClientTest, OversizedAndBrokenDatagramsLeaveTheClientRunning) {
  DovDeviceSim device(Device("10.99.0.2", "gate", 'A'));
  ASSERT_TRUE(device.Start());
  StartClient();
  // These go straight to the client's port before the search: 3000 bytes without a blank line, a
  // head of some 60,000 bytes, a start line that makes no sense, and nothing at all.
  ASSERT_TRUE(dovsim::SendDatagram(std::string(3000, 'x'), "10.99.0.1", 8004));
  ASSERT_TRUE(dovsim::SendDatagram("DOV/1.0 200 OK\r\nX:" + std::string(60000, 'y') + "\r\n\r\n", "10.99.0.1", 8004));
  ASSERT_TRUE(dovsim::SendDatagram("garbage\r\n\r\n", "10.99.0.1", 8004));
  // Receiving an empty datagram returns 0 bytes, which must not be taken for the end of the input.
  ASSERT_TRUE(dovsim::SendDatagram("", "10.99.0.1", 8004));
  DevSearchStart();
  ASSERT_TRUE(results_.WaitFor(1));
  EXPECT_STREQ(results_.Items()[0].second.device_name, "gate");
}

TEST_F(SearchClientTest, AnnouncementsAreReported) {
  DovDeviceSim device(Device("10.99.0.5", "announcer", 'C'));
  ASSERT_TRUE(device.Start());
  StartClient();
  // No search has been sent: a device's own announcement is enough for a report.
  ASSERT_TRUE(device.Announce("77"));
  ASSERT_TRUE(results_.WaitFor(1));
  EXPECT_EQ(results_.Items()[0].first, "REGISTER");
  EXPECT_STREQ(results_.Items()[0].second.ip, "10.99.0.5");
}

TEST_F(SearchClientTest, CseqRunsUpToItsLimitAndStartsAgainAtOne) {
  DovDeviceSim device(Device("10.99.0.2", "gate", 'A'));
  ASSERT_TRUE(device.Start());
  StartClient();
  // 399999999 is the last number used; the request after it carries 1, not 400000000 or 0.
  devs::SetNextRequestCounter(399999999);
  DevSearchStart();
  DevSearchStart();
  ASSERT_TRUE(device.WaitForRequests(2, 10000));
  const auto requests = device.Requests();
  EXPECT_EQ(requests[0].Header("CSeq"), "399999999");
  EXPECT_EQ(requests[1].Header("CSeq"), "1");
}

TEST_F(SearchClientTest, StartAndStop) {
  DovDeviceSim device(Device("10.99.0.2", "gate", 'A'));
  ASSERT_TRUE(device.Start());
  DevSearchContext* unused = nullptr;
  EXPECT_EQ(DevSearchSend(nullptr), devs::kBadArgument);

  StartClient();
  // While one client runs, a second cannot be started.
  EXPECT_EQ(QZ_VSCP_DEVSCLI_INIT("239.255.255.250", 8004, "239.255.255.250", 8002, 3, &unused),
            devs::kAlreadyInitialised);
  // A missing address is reported as such even though a client is running, so the arguments are
  // checked first.
  EXPECT_EQ(QZ_VSCP_DEVSCLI_INIT(nullptr, 8004, "239.255.255.250", 8002, 3, &unused), devs::kBadArgument);
  const std::string first_id = devs::ClientIdentifier();

  EXPECT_EQ(DevSearchUninit(), 0);  // returns with the receive thread joined
  EXPECT_EQ(devs::ClientIdentifier(), "");
  // After a stop, stopping again and searching both fail with kNotInitialised, and the wait below
  // shows that the refused search put nothing on the network.
  EXPECT_EQ(DevSearchUninit(), devs::kNotInitialised);
  EXPECT_EQ(DevSearchStart(), devs::kNotInitialised);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(device.Requests().size(), 0u);  // nothing was sent

  // A new start binds the port again at once and searches with a new identifier.
  StartClient();
  EXPECT_NE(devs::ClientIdentifier(), first_id);
  DevSearchStart();
  ASSERT_TRUE(results_.WaitFor(1));
}

// Holds just in a process where no client has been started yet: once one has run and stopped,
// DevSearchStart and DevSearchUninit return kNotInitialised instead, as StartAndStop checks.
TEST(SearchClientBeforeStart, CallsReportThatNoClientExists) {
  EXPECT_EQ(DevSearchStart(), devs::kBadArgument);
  EXPECT_EQ(DevSearchUninit(), devs::kBadArgument);
  const char* id = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
  EXPECT_EQ(DevSearchQueryDevice(&id, "x"), devs::kBadArgument);
}

}  // namespace

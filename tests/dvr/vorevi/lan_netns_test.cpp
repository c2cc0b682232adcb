// Inside a private network namespace (veth v0 10.99.0.1 <-> v1 10.99.0.2):
// the LAN search, whose probe is a broadcast, and the UDP alarm listener on
// its fixed port. Nothing leaves the namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "XJ_VorEvi.h"
#include "call_log.h"
#include "dvr_sim.h"
#include "lan_responder.h"
#include "support/netns.h"
#include "worker_threads.h"

namespace vorevi::test {
namespace {

using namespace std::chrono_literals;

// One callback as it was seen: the record's 36 bytes, the length argument, and the moment of
// arrival. The steady clock keeps the gaps between callbacks measurable even if the wall clock is
// set meanwhile.
struct Found {
  std::vector<std::uint8_t> record;
  int length;
  std::chrono::steady_clock::time_point at;
};

// Passes itself to the library as the user pointer, so a recorder has to outlive the search that
// reports to it. The tests keep to this by calling QZ_DVR_NET_DestroySearchDevRes before the
// recorder leaves scope.
class SearchRecorder : public CallLog<Found> {
 public:
  static void Callback(const QZ_DVR_NET_SEARCH_DEV_S* record, int length, void* user) {
    // Copies 36 bytes whatever length says; the length is kept beside them so that a test can
    // check it on its own.
    static_cast<SearchRecorder*>(user)->Add(
        {std::vector<std::uint8_t>(record->bytes, record->bytes + 36), length,
         std::chrono::steady_clock::now()});
  }
  std::vector<Found> found() const { return calls(); }
};

dvrsim::LanResponderConfig Responder(const char* from, const char* name, std::uint32_t web_port,
                                     std::uint8_t mac_last) {
  dvrsim::LanResponderConfig c;
  c.reply_from = from;
  c.name = name;
  c.web_port = web_port;
  // Only the last byte differs from the default address, which is enough to tell two responders'
  // records apart.
  c.mac[5] = mac_last;
  return c;
}

// What a record of this responder holds.
std::vector<std::uint8_t> ExpectedRecord(const dvrsim::LanResponderConfig& c) {
  // Builds the record from the reply the simulator would send. Reply bytes 4-16 keep their
  // offsets, 24-27 move to 22-25, and 32-37 move to 30-35, the end of the record. Bytes 0-3, 21
  // and 26-29 stay zero, so a comparison also fails if the library leaves anything there.
  const std::vector<std::uint8_t> reply = dvrsim::LanSearchReply(c);
  std::vector<std::uint8_t> record(36, 0);
  std::copy(reply.begin() + 4, reply.begin() + 17, record.begin() + 4);
  in_addr addr{};
  ::inet_pton(AF_INET, c.reply_from.c_str(), &addr);
  std::memcpy(record.data() + 17, &addr.s_addr, 4);
  std::copy(reply.begin() + 24, reply.begin() + 28, record.begin() + 22);
  std::copy(reply.begin() + 32, reply.begin() + 38, record.begin() + 30);
  return record;
}

TEST(VoreviLanSearch, RepliesFromTwoAddressesThenTheFinalRecord) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  const auto a = Responder("10.99.0.1", "PLM-DVR-A", 80, 0x0A);
  const auto b = Responder("10.99.0.2", "PLM-NVR-B", 8080, 0x0B);
  dvrsim::LanResponder responder_a(a), responder_b(b);
  ASSERT_TRUE(responder_a.Start());
  ASSERT_TRUE(responder_b.Start());
  SearchRecorder recorder;
  // The other search tests leave this call out and still search, so creating the search object
  // explicitly is optional.
  EXPECT_EQ(QZ_DVR_NET_CreateSearchDevRes(), 0);
  QZ_DVR_NET_SetSearchDevCallback(SearchRecorder::Callback, &recorder);
  ASSERT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  // A second search while one runs sends no second probe.
  EXPECT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  // Two replies and the final callback make three. The pause after the wait gives an unwanted
  // fourth time to show up before the count is checked.
  ASSERT_TRUE(recorder.WaitFor(3, 60s));
  std::this_thread::sleep_for(300ms);
  const auto found = recorder.found();
  ASSERT_EQ(found.size(), 3u);
  for (const Found& f : found) EXPECT_EQ(f.length, 36);
  // The two replies may arrive in either order, so they are compared as a set. The same reply
  // delivered twice would collapse to one element and fail.
  const std::set<std::vector<std::uint8_t>> replies = {found[0].record, found[1].record};
  EXPECT_EQ(replies, (std::set<std::vector<std::uint8_t>>{ExpectedRecord(a), ExpectedRecord(b)}));
  EXPECT_EQ(found[2].record, found[1].record);  // the final callback repeats the last
  // The final callback marks the end of the listening time, at least 4.5 s after the last reply
  // here.
  EXPECT_GE(found[2].at - found[1].at, 4500ms);
  EXPECT_EQ(responder_a.Probes(), 1);
  EXPECT_EQ(responder_b.Probes(), 1);
  // The search thread ends by itself after the final callback, before the search object is
  // destroyed.
  EXPECT_EQ(ThreadsNamed("vv-search"), 0);

  // A new search afterwards probes again; the callback was kept.
  ASSERT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  // The log is not cleared between searches, so the second round of three is complete at six.
  ASSERT_TRUE(recorder.WaitFor(6, 60s));
  EXPECT_EQ(responder_a.Probes(), 2);
  QZ_DVR_NET_DestroySearchDevRes();
  QZ_DVR_NET_DestroySearchDevRes();  // without a search object: nothing
}

TEST(VoreviLanSearch, WrongSizeRepliesAreIgnoredAndSilenceGivesOneZeroRecord) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  auto wrong = Responder("10.99.0.2", "PLM-DVR", 80, 1);
  // Replaces the whole reply with 49 bytes of a non-zero filler, so any byte of it that reached
  // the record would show against the expected zeros.
  wrong.reply_bytes = std::vector<std::uint8_t>(49, 0x5A);
  dvrsim::LanResponder responder(wrong);
  ASSERT_TRUE(responder.Start());
  SearchRecorder recorder;
  QZ_DVR_NET_SetSearchDevCallback(SearchRecorder::Callback, &recorder);
  // Taken before the search starts, so the measured time cannot come out shorter than the real
  // wait.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  ASSERT_TRUE(recorder.WaitFor(1, 60s));
  std::this_thread::sleep_for(300ms);
  const auto found = recorder.found();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].record, std::vector<std::uint8_t>(36, 0));
  EXPECT_GE(found[0].at - started, 4500ms);
  // The probe did arrive and was answered, so the zero record comes from ignoring the reply, not
  // from a lost probe.
  EXPECT_EQ(responder.Probes(), 1);
  QZ_DVR_NET_DestroySearchDevRes();
}

TEST(VoreviLanSearch, SettingsChooseTheDestination) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  // A port of the settings, and the peer's own address instead of the
  // broadcast.
  ::setenv("XJ_VOREVI_SEARCH_ADDRESS", "10.99.0.2", 1);
  ::setenv("XJ_VOREVI_SEARCH_PORT", "6000", 1);
  auto c = Responder("10.99.0.2", "PLM-DVR", 81, 2);
  c.port = 6000;
  dvrsim::LanResponder responder(c);
  ASSERT_TRUE(responder.Start());
  SearchRecorder recorder;
  QZ_DVR_NET_SetSearchDevCallback(SearchRecorder::Callback, &recorder);
  ASSERT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  // The first record has to be the reply: with nobody answering, it would be the zero record and
  // the comparison below would fail.
  ASSERT_TRUE(recorder.WaitFor(1, 5s));
  EXPECT_EQ(recorder.found()[0].record, ExpectedRecord(c));
  QZ_DVR_NET_DestroySearchDevRes();
  ::unsetenv("XJ_VOREVI_SEARCH_ADDRESS");
  ::unsetenv("XJ_VOREVI_SEARCH_PORT");
}

TEST(VoreviLanSearch, AProbeThatCannotBeSentStillEndsWithTheFinalCallback) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  // No route to this address inside the namespace.
  ::setenv("XJ_VOREVI_SEARCH_ADDRESS", "192.0.2.1", 1);
  SearchRecorder recorder;
  QZ_DVR_NET_SetSearchDevCallback(SearchRecorder::Callback, &recorder);
  // The search still reports success; the failed send shows only as a final callback with no reply
  // before it.
  ASSERT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  ASSERT_TRUE(recorder.WaitFor(1, 60s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(recorder.found().size(), 1u);
  ::unsetenv("XJ_VOREVI_SEARCH_ADDRESS");
  QZ_DVR_NET_DestroySearchDevRes();
}

TEST(VoreviLanSearch, DestroyDuringASearchMakesTheFinalCallbackFirst) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  SearchRecorder recorder;
  QZ_DVR_NET_SetSearchDevCallback(SearchRecorder::Callback, &recorder);
  ASSERT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  std::this_thread::sleep_for(300ms);
  // Called 300 ms into a search that would otherwise listen for seconds. The count is read
  // straight afterwards with no wait, so the final callback must have been made before this
  // returns.
  QZ_DVR_NET_DestroySearchDevRes();
  EXPECT_EQ(recorder.found().size(), 1u);
  EXPECT_EQ(ThreadsNamed("vv-search"), 0);
  // The callback went with the object: a new search calls nobody.
  ASSERT_EQ(QZ_DVR_NET_SearchDVR(), 0);
  QZ_DVR_NET_DestroySearchDevRes();
  // The second search was cut short as well; had the callback survived, its final call would have
  // raised the count to 2.
  EXPECT_EQ(recorder.found().size(), 1u);
}

// ---- UDP alarm listener ---------------------------------------------------

std::vector<std::uint8_t> Bytes(const dvrsim::AlarmRecord& r) { return {r.begin(), r.end()}; }

TEST(VoreviUdpAlarms, DatagramsFromAnOpenDeviceOnly) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  dvrsim::DvrSimConfig config;
  config.address = "10.99.0.2";
  dvrsim::DvrSim sim(config);
  ASSERT_TRUE(sim.Start());
  int error = 0;
  QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex("10.99.0.2", sim.port(), sim.rpc_port(), "admin",
                                                  "admin", nullptr, nullptr, &error, nullptr, 0);
  ASSERT_NE(h, nullptr);

  // The second recorder must stay empty: it would fill only if the later registration replaced the
  // first.
  AlarmRecorder recorder, other;
  void* listener = QZ_DVR_NET_SetAlarmDataCallback(AlarmRecorder::Callback, &recorder);
  ASSERT_NE(listener, nullptr);
  // Started once: the same value, the first callback stays.
  EXPECT_EQ(QZ_DVR_NET_SetAlarmDataCallback(AlarmRecorder::Callback, &other), listener);

  // The three records differ in content, so the comparisons below show which datagrams got
  // through.
  const auto first = dvrsim::MakeAlarmRecord(0x0002, 0, 0x61);
  const auto second = dvrsim::MakeAlarmRecord(0, 0x0400, 0x62);
  const auto stranger = dvrsim::MakeAlarmRecord(0xFFFF, 0, 0x63);
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.2", "10.99.0.1", 9627, dvrsim::AlarmMessage(first, false)));
  // From an address no open device has.
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.1", "10.99.0.1", 9627, dvrsim::AlarmMessage(stranger, false)));
  // The wrong size, and another kind.
  auto cut = dvrsim::AlarmMessage(stranger, false);
  cut.pop_back();
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.2", "10.99.0.1", 9627, cut));
  auto longer = dvrsim::AlarmMessage(stranger, false);
  longer.resize(1100, 0);
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.2", "10.99.0.1", 9627, longer));
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.2", "10.99.0.1", 9627,
                                   dvrsim::AlarmMessage(stranger, false, 162)));
  // Sent after all the datagrams that must be dropped. If one of those were accepted, it would be
  // likely to take the second place in the log or add a third call.
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.2", "10.99.0.1", 9627, dvrsim::AlarmMessage(second, false)));
  ASSERT_TRUE(recorder.WaitFor(2, 5s));
  std::this_thread::sleep_for(300ms);
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].address, "10.99.0.2");
  EXPECT_EQ(calls[0].kind, 1);
  EXPECT_EQ(calls[0].length, 88);
  EXPECT_EQ(calls[0].record, Bytes(first));
  EXPECT_EQ(calls[1].record, Bytes(second));
  EXPECT_TRUE(other.calls().empty());

  // Once the device is closed its datagrams are dropped too.
  EXPECT_EQ(QZ_DVR_NET_Close_Device(h), 0);
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.2", "10.99.0.1", 9627, dvrsim::AlarmMessage(first, false)));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(recorder.calls().size(), 2u);
}

TEST(VoreviUdpAlarms, AnySenderWhenTheCheckIsOffOnThePortOfTheSettings) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  ::setenv("XJ_VOREVI_ALARM_SENDER_CHECK", "0", 1);
  ::setenv("XJ_VOREVI_ALARM_PORT", "9700", 1);
  AlarmRecorder recorder;
  // No device is opened in this test, so with the sender check on, this datagram would have no
  // matching device.
  ASSERT_NE(QZ_DVR_NET_SetAlarmDataCallback(AlarmRecorder::Callback, &recorder), nullptr);
  const auto record = dvrsim::MakeAlarmRecord(1, 1);
  ASSERT_TRUE(dvrsim::SendDatagram("10.99.0.1", "10.99.0.2", 9700, dvrsim::AlarmMessage(record, false)));
  ASSERT_TRUE(recorder.WaitFor(1, 5s));
  EXPECT_EQ(recorder.calls()[0].address, "10.99.0.1");
  EXPECT_EQ(recorder.calls()[0].record, Bytes(record));
  ::unsetenv("XJ_VOREVI_ALARM_SENDER_CHECK");
  ::unsetenv("XJ_VOREVI_ALARM_PORT");
}

TEST(VoreviUdpAlarms, NullWhenThePortIsTaken) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  const int blocker = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(blocker, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(9627);
  // The address is left zero, which binds the port on all local addresses, and without
  // SO_REUSEADDR a second bind to it fails.
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  AlarmRecorder recorder;
  EXPECT_EQ(QZ_DVR_NET_SetAlarmDataCallback(AlarmRecorder::Callback, &recorder), nullptr);
  // A failed start must not leave its thread behind.
  EXPECT_EQ(ThreadsNamed("vv-alarm-udp"), 0);
  ::close(blocker);
  // Free again: the listener starts.
  EXPECT_NE(QZ_DVR_NET_SetAlarmDataCallback(AlarmRecorder::Callback, &recorder), nullptr);
  // The earlier failure is not remembered: the same call now succeeds and runs exactly one thread.
  EXPECT_EQ(ThreadsNamed("vv-alarm-udp"), 1);
}

}  // namespace
}  // namespace vorevi::test

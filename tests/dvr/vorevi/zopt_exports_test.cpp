// The configuration exports of the shared library against the simulated
// DVR: the first request after device open byte for byte, every export of
// the call table, handles, the configuration-only open and the identifier.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "XJ_VorEvi.h"
#include "sim_fixture.h"
#include "vorevi/zopt/zopt_call_table.h"
#include "zopt/zopt_round_trip.h"

namespace vorevi::test {
namespace {

using zopt::BaseShape;
using zopt::kZoptCalls;
using zopt::ZoptArgs;
using zopt::ZoptCall;
using zopt::ZoptShape;

// The exported functions in the order of the call table.
void* const kExports[] = {
#define ZOPT_CALL(name, ...) reinterpret_cast<void*>(&name),
#include "vorevi/zopt/zopt_calls.def"
};
// CallExport turns a row's position in kZoptCalls into a position in kExports, so both tables must
// list the same calls in the same order. The assertion proves only that their lengths agree.
static_assert(sizeof kExports / sizeof kExports[0] == zopt::kZoptCallCount);

// Calls the export of a row with the arguments of its shape.
int CallExport(QZ_DVR_NET_HANDLE h, const ZoptCall& c, const ZoptArgs& a) {
  // The subtraction gives the row number, so c must refer to an element of kZoptCalls itself. A
  // copied row would yield a meaningless index, which is why rows are passed by reference
  // throughout.
  void* const fn = kExports[&c - kZoptCalls];
  using H = QZ_DVR_NET_HANDLE;
  // The exports were stored as void*, so the compiler no longer knows their parameters. Each case
  // restores a parameter list by hand, and a wrong one would still compile.
  switch (BaseShape(c.shape)) {
    case ZoptShape::Command:
      return reinterpret_cast<int (*)(H)>(fn)(h);
    case ZoptShape::SetRecord:
      return reinterpret_cast<int (*)(H, const void*)>(fn)(h, a.in);
    case ZoptShape::GetRecord:
    case ZoptShape::GetValue:
      return reinterpret_cast<int (*)(H, void*)>(fn)(h, a.out);
    case ZoptShape::SetArray:
      return reinterpret_cast<int (*)(H, const void*, int)>(fn)(h, a.in, a.count);
    case ZoptShape::GetArray:
      return reinterpret_cast<int (*)(H, void*, int*)>(fn)(h, a.out, a.count_io);
    case ZoptShape::SetIndexedArray:
      return reinterpret_cast<int (*)(H, int, const void*, int)>(fn)(h, a.index, a.in, a.count);
    case ZoptShape::GetIndexedArray:
      return reinterpret_cast<int (*)(H, int, void*, int*)>(fn)(h, a.index, a.out, a.count_io);
    case ZoptShape::SetIndexedRecord:
      return reinterpret_cast<int (*)(H, int, const void*)>(fn)(h, a.index, a.in);
    case ZoptShape::GetIndexedRecord:
      return reinterpret_cast<int (*)(H, int, void*)>(fn)(h, a.index, a.out);
    case ZoptShape::Exchange:
      return reinterpret_cast<int (*)(H, const void*, void*)>(fn)(h, a.in, a.out);
    case ZoptShape::SetNamedRecord:
      return reinterpret_cast<int (*)(H, const void*, const void*)>(fn)(h, a.name, a.in);
    case ZoptShape::GetNamedRecord:
      return reinterpret_cast<int (*)(H, const void*, void*)>(fn)(h, a.name, a.out);
    case ZoptShape::SetValue:
      // A setter by value has no pointer to pass on, so a missing input becomes the value 0.
      if (a.in == nullptr) return reinterpret_cast<int (*)(H, int)>(fn)(h, 0);
      // The record size selects the argument type: one byte is read as char, two as unsigned
      // short, other sizes as int. For those others a.in must point to a whole int.
      switch (c.record_size) {
        case 1:
          return reinterpret_cast<int (*)(H, char)>(fn)(h, *static_cast<const char*>(a.in));
        case 2:
          return reinterpret_cast<int (*)(H, unsigned short)>(fn)(h,
                                                                  *static_cast<const unsigned short*>(a.in));
        default:
          return reinterpret_cast<int (*)(H, int)>(fn)(h, *static_cast<const int*>(a.in));
      }
    // A shape without a case here is reported as a failure, so a new plain shape in the table
    // needs its signature added above.
    default:
      ADD_FAILURE() << "no plain shape";
      return -1;
  }
}

// OpenConfig records each handle it opens in the fixture's handles_ list. Tests that close their
// handle themselves bypass it and call QZ_ZOPT_Open_Device directly.
class ZoptExports : public SimTest {
 protected:
  QZ_DVR_NET_HANDLE OpenConfig(dvrsim::DvrSim& sim) {
    QZ_DVR_NET_HANDLE h = QZ_ZOPT_Open_Device("127.0.0.1", sim.rpc_port(), "admin", "admin", 0);
    if (h != nullptr) handles_.push_back(h);
    return h;
  }
};

TEST_F(ZoptExports, FirstRequestAfterDeviceOpenIsByteExact) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(sim.RpcConnections(), 0u);  // the open itself does not call

  QZ_ZOPT_DEVICE_INFO_S info{};
  // Three identical calls show the sequence number at work: CSeq is 1 for the handle's first
  // request and grows by one with each further one.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(QZ_ZOPT_DEV_GetDeviceInfo(h, &info), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.bytes), "DVRSIM");
  const auto requests = sim.mctp().Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The body is the line Segment-Num:0 with its line end, 13 characters plus 2, which gives
  // Content-Length 15. Comparing raw bytes also pins the order of the header fields.
  EXPECT_EQ(std::string(requests[0].raw.begin(), requests[0].raw.end()),
            "REMOTE QZ_ZOPT_DEV_GetDeviceInfo MCTP/1.0\r\n"
            "CSeq:1\r\n"
            "Accept:text/HDP\r\n"
            "Content-Type:text/HDP\r\n"
            "Func-Version:0x10\r\n"
            "Content-Length:15\r\n"
            "\r\n"
            "Segment-Num:0\r\n");
  EXPECT_EQ(requests[1].Field("CSeq"), "2");
  EXPECT_EQ(requests[2].Field("CSeq"), "3");
}

TEST_F(ZoptExports, EveryExportRoundTrips) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenConfig(sim);
  ASSERT_NE(h, nullptr);
  const auto done = zopt_test::RunTableRoundTrip(
      sim.mctp(), [h](const ZoptCall& c, const ZoptArgs& a) { return CallExport(h, c, a); });
  // The set holds distinct export names, so reaching the table's size means that no row was passed
  // over and no two rows share a name.
  EXPECT_EQ(done.size(), zopt::kZoptCallCount);
}

TEST_F(ZoptExports, HandlesAreChecked) {
  auto& sim = StartSim();
  // One zeroed buffer serves as input, output and name, and the count is 1. No pointer argument is
  // null, which leaves the handle to explain the refusal.
  uint8_t buf[8192] = {};
  int count = 1;
  const ZoptArgs args{0, buf, buf, 1, &count, buf};
  QZ_DVR_NET_HANDLE closed = QZ_ZOPT_Open_Device("127.0.0.1", sim.rpc_port(), "admin", "admin", 0);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(QZ_ZOPT_Close_Device(closed), 0);
  EXPECT_EQ(QZ_ZOPT_Close_Device(closed), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_ZOPT_Close_Device(nullptr), QZ_DVR_NET_E_ARGUMENT);
  // Three kinds of bad handle are tried: null, one already closed, and a number that was never a
  // handle. The library has to recognise the last two without reading through them, since neither
  // points to a live object.
  for (QZ_DVR_NET_HANDLE bad : {static_cast<void*>(nullptr), closed, reinterpret_cast<void*>(0x1234)}) {
    for (const auto& c : kZoptCalls)
      EXPECT_EQ(CallExport(bad, c, args), QZ_DVR_NET_E_ARGUMENT) << c.export_name;
    unsigned char id[9];
    int length = 9;
    EXPECT_EQ(QZ_DVR_NET_GetDvrUID(bad, id, &length), QZ_DVR_NET_E_ARGUMENT);
  }
  EXPECT_TRUE(sim.mctp().Requests().empty());
}

TEST_F(ZoptExports, OpenForConfigurationOnly) {
  auto& sim = StartSim();
  const uint16_t rpc = sim.rpc_port();
  EXPECT_EQ(QZ_ZOPT_Open_Device(nullptr, rpc, "admin", "admin", 0), nullptr);
  EXPECT_EQ(QZ_ZOPT_Open_Device("127.0.0.1", rpc, nullptr, "admin", 0), nullptr);
  EXPECT_EQ(QZ_ZOPT_Open_Device("127.0.0.1", rpc, "admin", nullptr, 0), nullptr);
  EXPECT_EQ(QZ_ZOPT_Open_Device("127.0.0.1", 0, "admin", "admin", 0), nullptr);
  // 65536 + rpc has the same low 16 bits as the valid port, so cutting it to 16 bits before the
  // range check would wrongly open a handle.
  EXPECT_EQ(QZ_ZOPT_Open_Device("127.0.0.1", 65536 + rpc, "admin", "admin", 0), nullptr);
  EXPECT_EQ(QZ_ZOPT_Open_Device("no-such-host.invalid", rpc, "admin", "admin", 0), nullptr);
  EXPECT_EQ(QZ_ZOPT_Open_Device("255.255.255.255", rpc, "admin", "admin", 0), nullptr);
  EXPECT_EQ(QZ_ZOPT_Open_Device("0.0.0.1", rpc, "admin", "admin", 0), nullptr);

  // A host name is resolved as device open does; nothing is sent on open,
  // and the binary protocol's port is never touched.
  QZ_DVR_NET_HANDLE h = QZ_ZOPT_Open_Device("localhost", rpc, "admin", std::string(200, 'p').c_str(), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(sim.RpcConnections(), 0u);
  // This is the first connection made for the handle. The open above made none, so a successful
  // open says nothing about whether the device can be reached.
  ASSERT_EQ(QZ_ZOPT_DEV_SaveFlash(h), 0);
  EXPECT_EQ(sim.mctp().CommandCount("QZ_ZOPT_DEV_SaveFlash"), 1);
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_EQ(QZ_ZOPT_Close_Device(h), 0);
}

TEST_F(ZoptExports, DeviceIdentifier) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenEx();
  ASSERT_NE(h, nullptr);
  unsigned char id[12];
  std::memset(id, 0xEE, sizeof id);
  // One byte short of the nine needed: the call is refused and does not give a cut identifier.
  int length = 8;
  EXPECT_EQ(QZ_DVR_NET_GetDvrUID(h, id, &length), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetDvrUID(h, nullptr, &length), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_EQ(QZ_DVR_NET_GetDvrUID(h, id, nullptr), QZ_DVR_NET_E_ARGUMENT);
  EXPECT_TRUE(sim.mctp().Requests().empty());

  // length is the capacity on entry and the identifier's length on return. The three bytes past
  // the identifier must be 0 although the buffer was filled with 0xEE, so the call clears the rest
  // up to the given capacity.
  length = 12;
  ASSERT_EQ(QZ_DVR_NET_GetDvrUID(h, id, &length), 0);
  EXPECT_EQ(length, 9);
  const unsigned char expected[12] = {'D', 'V', 'R', 0x02, 0x00, 0x5E, 0x10, 0x20, 0x30, 0, 0, 0};
  EXPECT_EQ(std::memcmp(id, expected, sizeof id), 0);
}

TEST_F(ZoptExports, CapabilitiesFollowTheOpenedStreamType) {
  dvrsim::DvrSimConfig config;
  config.type = 21;
  config.sub_type = 20;  // stream type 0x04000009
  auto& sim = StartSim(config);
  int stream_type = 0;
  QZ_DVR_NET_HANDLE h = OpenEx(nullptr, nullptr, nullptr, &stream_type);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(stream_type, 0x04000009);
  QZ_ZOPT_DEV_CAPS_S caps{};
  ASSERT_EQ(QZ_ZOPT_DEV_GetDevCaps(h, &caps), 0);
  int32_t channels = 0;
  std::memcpy(&channels, caps.bytes, 4);
  // The first four bytes of the record hold the channel count. It reads 8 although the simulator
  // is configured with 4, so here the count follows the stream type and not the device's own
  // figure.
  EXPECT_EQ(channels, 8);
  EXPECT_EQ(sim.config().channels, 4);

  // The same device opened for configuration only has no stream type.
  QZ_DVR_NET_HANDLE plain = OpenConfig(sim);
  // caps still holds 8 from the first handle, so reading 4 proves that this call wrote the field
  // again.
  ASSERT_EQ(QZ_ZOPT_DEV_GetDevCaps(plain, &caps), 0);
  std::memcpy(&channels, caps.bytes, 4);
  EXPECT_EQ(channels, 4);
}

TEST_F(ZoptExports, StatusPathsReachTheCaller) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenConfig(sim);
  ASSERT_NE(h, nullptr);
  QZ_ZOPT_GUI_ATTR_S gui{};
  dvrsim::MctpSimScript s404;
  s404.status = 404;
  sim.mctp().PushScript(s404);
  // Status 404 has an error code of its own, while 500 below comes back as the plain number.
  EXPECT_EQ(QZ_ZOPT_GUI_GetAttr(h, &gui), QZ_ZOPT_E_NO_SUCH_METHOD);
  dvrsim::MctpSimScript s500;
  s500.status = 500;
  sim.mctp().PushScript(s500);
  EXPECT_EQ(QZ_ZOPT_GUI_GetAttr(h, &gui), 500);
  dvrsim::MctpSimScript hex;
  // The device's return code is text and may be hexadecimal: "0x10" becomes 16.
  hex.return_code = "0x10";
  sim.mctp().PushScript(hex);
  EXPECT_EQ(QZ_ZOPT_GUI_SetAttr(h, &gui), 16);
  dvrsim::MctpSimScript cut;
  // The connection drops after 12 bytes of the reply, which is a receive error. Once the simulator
  // has stopped, the same handle gives a connect error instead.
  cut.close_after = 12;
  sim.mctp().PushScript(cut);
  EXPECT_EQ(QZ_ZOPT_DEV_SaveFlash(h), QZ_ZOPT_E_RECEIVE);
  sim.Stop();
  EXPECT_EQ(QZ_ZOPT_DEV_SaveFlash(h), QZ_ZOPT_E_CONNECT);
}

// The stated wait (5 s) is for the whole reply, counted from the request:
// a device that sends a long reply a byte at a time, each byte well within
// the wait, gets the time-out status while it is still sending.
TEST_F(ZoptExports, AReplyThatTricklesGivesTheTimeOutStatus) {
  auto& sim = StartSim();
  QZ_DVR_NET_HANDLE h = OpenConfig(sim);
  ASSERT_NE(h, nullptr);
  dvrsim::MctpSimScript trickle;
  trickle.segments = std::vector<dvrsim::Bytes>{dvrsim::Bytes(1500, 0x5a)};
  trickle.split_every_byte = true;
  trickle.pause_ms = 20;  // 30 s for the whole reply
  sim.mctp().PushScript(trickle);
  // The counter runs on across replies, so the bytes of this one are the difference. At 20 ms a
  // byte, a 5 s wait lets about 250 through, far short of the 1500 in the body alone.
  const std::size_t before = sim.mctp().ReplyBytesSent();
  QZ_ZOPT_GUI_ATTR_S gui{};
  EXPECT_EQ(QZ_ZOPT_GUI_GetAttr(h, &gui), QZ_ZOPT_E_RECEIVE_TIMEOUT);
  const std::size_t sent = sim.mctp().ReplyBytesSent() - before;
  ASSERT_FALSE(sim.mctp().Replies().empty());
  EXPECT_LT(sent, sim.mctp().Replies().back().size());
}

TEST_F(ZoptExports, ConnectUsesTheLibraryConnectTimeOut) {
  // A listener whose accept queue is full lets further connects hang.
  std::uint16_t port = 0;
  const int lfd = BindLoopback(&port);
  ASSERT_EQ(::listen(lfd, 0), 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> fillers;
  // Nothing ever accepts on this listener, so these connects use up its queue. They are
  // non-blocking because they could otherwise hang the test itself.
  for (int i = 0; i < 4; ++i) {
    const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(f);
  }
  ::setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", "300", 1);
  // The variable is set only while the handle is opened, whereas the connect happens later in
  // SaveFlash. The 300 ms can apply there only if they were picked up by the time the open
  // returned.
  QZ_DVR_NET_HANDLE h = QZ_ZOPT_Open_Device("127.0.0.1", port, "admin", "admin", 0);
  ::unsetenv("XJ_VOREVI_CONNECT_TIMEOUT_MS");
  ASSERT_NE(h, nullptr);
  handles_.push_back(h);
  const auto t0 = std::chrono::steady_clock::now();
  const int r = QZ_ZOPT_DEV_SaveFlash(h);
  const auto took = std::chrono::steady_clock::now() - t0;
  for (int f : fillers) ::close(f);
  ::close(lfd);
  if (r != QZ_ZOPT_E_CONNECT) GTEST_SKIP() << "this kernel accepted the connection anyway";
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace vorevi::test

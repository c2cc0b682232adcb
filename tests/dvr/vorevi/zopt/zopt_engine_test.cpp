// The configuration call engine against the simulated device: every row of
// the call table, the argument checks, the members that differ from their
// shape, the result rule and the device identifier.
#include "vorevi/zopt/zopt_engine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dvr_sim.h"
#include "vorevi/zopt/dvr_uid.h"
#include "zopt_round_trip.h"

namespace zopt {
namespace {

using dvrsim::Bytes;
using dvrsim::MctpSimScript;

// Builds raw reply bytes from text, for the scripts that replace a whole reply, header included.
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives each test its own simulator, client and target, so scripts, stored records and the request
// log never carry over from one test to the next. A fatal failure in SetUp keeps the test body
// from running.
class ZoptEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    mctp::MctpClientConfig c;
    c.address = inet_addr("127.0.0.1");
    c.port = sim_.rpc_port();
    c.timeout = {1, 0};
    ASSERT_EQ(client_.Open(&c), 0);
    // The target only points at the client, so client_ has to stay open and in place for as long
    // as a test makes calls.
    target_.client = &client_;
  }

  int Call(ZoptId id, const ZoptArgs& a) { return ZoptInvoke(target_, ZoptRow(id), a); }
  // Needs at least one request in the log, since back() on an empty list is undefined. Use it only
  // after a call that reached the simulator.
  dvrsim::MctpSimRequest LastRequest() { return sim_.mctp().Requests().back(); }

  // Declared first and therefore destroyed last, so the simulator outlives the client connected to
  // it.
  dvrsim::DvrSim sim_;
  mctp::MctpClient client_;
  ZoptTarget target_;
};

TEST_F(ZoptEngine, EveryCallOfTheTableRoundTrips) {
  // The lambda binds the fixture's target, so the shared round trip needs to know only a row and
  // its arguments.
  const auto done = zopt_test::RunTableRoundTrip(
      sim_.mctp(), [this](const ZoptCall& c, const ZoptArgs& a) { return ZoptInvoke(target_, c, a); });
  // The result is a set of export names, so the sizes agree only if the names of the table are
  // distinct and each one was called.
  EXPECT_EQ(done.size(), kZoptCallCount);
  // The literal catches a row that is added or lost, which the comparison with the table's own
  // size cannot show.
  EXPECT_EQ(kZoptCallCount, 119u);
}

// The pointer arguments each plain shape reads.
struct Uses {
  // The first four flags mark pointers that must not be null. The last marks the count passed by
  // value, which must not be negative.
  bool in, out, count_io, name, count;
};

// Expects a shape already reduced by BaseShape, so variants are judged like their plain form. A
// shape without a case here fails the test instead of passing with nothing checked.
Uses PointersOf(ZoptShape shape) {
  switch (shape) {
    case ZoptShape::Command:
      return {false, false, false, false, false};
    case ZoptShape::SetRecord:
    case ZoptShape::SetIndexedRecord:
    case ZoptShape::SetValue:
      return {true, false, false, false, false};
    case ZoptShape::GetRecord:
    case ZoptShape::GetIndexedRecord:
    case ZoptShape::GetValue:
      return {false, true, false, false, false};
    case ZoptShape::SetArray:
    case ZoptShape::SetIndexedArray:
      return {true, false, false, false, true};
    case ZoptShape::GetArray:
    case ZoptShape::GetIndexedArray:
      return {false, true, true, false, false};
    case ZoptShape::Exchange:
      return {true, true, false, false, false};
    case ZoptShape::SetNamedRecord:
      return {true, false, false, true, false};
    case ZoptShape::GetNamedRecord:
      return {false, true, false, true, false};
    default:
      ADD_FAILURE() << "not a plain shape";
      return {};
  }
}

TEST_F(ZoptEngine, MissingPointersAndNegativeCountsSendNothing) {
  uint8_t buf[8192] = {};
  int capacity = 2;
  int minus = -1;
  for (const auto& c : kZoptCalls) {
    SCOPED_TRACE(std::string(c.export_name));
    const Uses uses = PointersOf(BaseShape(c.shape));
    // Every member is valid here and each case below spoils one of them in a copy, so a refusal
    // can only come from that member.
    const ZoptArgs full{1, buf, buf, 1, &capacity, buf};
    if (uses.in) {
      ZoptArgs a = full;
      a.in = nullptr;
      EXPECT_EQ(ZoptInvoke(target_, c, a), kZoptBadArgument);
    }
    if (uses.out) {
      ZoptArgs a = full;
      a.out = nullptr;
      EXPECT_EQ(ZoptInvoke(target_, c, a), kZoptBadArgument);
    }
    if (uses.count_io) {
      ZoptArgs a = full;
      a.count_io = nullptr;
      EXPECT_EQ(ZoptInvoke(target_, c, a), kZoptBadArgument);
      // Here the pointer is good but the capacity behind it is -1, which must be refused as well.
      a.count_io = &minus;
      EXPECT_EQ(ZoptInvoke(target_, c, a), kZoptBadArgument);
    }
    if (uses.name) {
      ZoptArgs a = full;
      a.name = nullptr;
      EXPECT_EQ(ZoptInvoke(target_, c, a), kZoptBadArgument);
    }
    if (uses.count) {
      ZoptArgs a = full;
      a.count = -1;
      EXPECT_EQ(ZoptInvoke(target_, c, a), kZoptBadArgument);
    }
  }
  // One look at the log after the loop covers all the calls above: a single request sent by any of
  // them would still be there.
  EXPECT_TRUE(sim_.mctp().Requests().empty());
  // This call goes out with empty arguments elsewhere in these tests, so the refusal here comes
  // from the target that has no client.
  ZoptTarget none;
  EXPECT_EQ(ZoptInvoke(none, ZoptRow(ZoptId::QZ_ZOPT_DEV_SaveFlash), {}), kZoptBadArgument);
}

TEST_F(ZoptEngine, EachShapeRefusesExactlyItsMissingPointers) {
  uint8_t buf[64] = {};
  int count = 1;
  struct Case {
    ZoptId id;
    // The initializers below follow the member order index, in, out, count, count_io, name.
    ZoptArgs args;
  };
  // Several rows supply a pointer that the call does not use, such as out for a set or in for a
  // get. It must not make up for the one that is missing. The two rows for GetOsd lack count_io
  // and out in turn.
  const Case refused[] = {
      {ZoptId::QZ_ZOPT_GUI_SetAttr, {0, nullptr, buf, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_GUI_GetAttr, {0, buf, nullptr, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_MEDIA_SetOsd, {0, nullptr, nullptr, 1, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_MEDIA_GetOsd, {0, nullptr, buf, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_MEDIA_GetOsd, {0, nullptr, nullptr, 0, &count, nullptr}},
      {ZoptId::QZ_ZOPT_MEDIA_GetVideoAttr, {0, nullptr, nullptr, 0, &count, nullptr}},
      {ZoptId::QZ_ZOPT_SYS_USERMNG_AddUser, {0, buf, nullptr, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_SYS_USERMNG_AddUser, {0, nullptr, buf, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_NET_Network_GetNetdevAttr, {0, nullptr, buf, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_NET_Network_SetNetdevAttr, {0, buf, nullptr, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_NET_SetWebServerPort, {0, nullptr, nullptr, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_TV_ProgramInc, {0, nullptr, nullptr, 0, nullptr, nullptr}},
      {ZoptId::QZ_ZOPT_ALARM_SetAlarmInSchedule, {3, nullptr, nullptr, 0, nullptr, nullptr}},
  };
  for (const auto& c : refused) EXPECT_EQ(Call(c.id, c.args), kZoptBadArgument) << ZoptRow(c.id).export_name;
  EXPECT_TRUE(sim_.mctp().Requests().empty());

  // A set array of no records needs no array.
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_SetOsd, {0, nullptr, nullptr, 0, nullptr, nullptr}), 0);
  const auto r = LastRequest();
  // The call has no index, so its segments are the records and the count. The empty record segment
  // is still sent, which keeps the count in second place.
  ASSERT_EQ(r.segments.size(), 2u);
  EXPECT_TRUE(r.segments[0].empty());
  EXPECT_EQ(r.segments[1], Bytes({0, 0, 0, 0}));
}

TEST_F(ZoptEngine, VideoReadAsksForSixteenAndCopiesOnlyOnSuccess) {
  // The buffer holds 16 records although count says 2, because this read ignores the caller's
  // capacity and may write up to 16 records of 72 bytes.
  std::vector<uint8_t> room(16 * 72, 0x77);
  int count = 2;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetVideoAttr, {1, nullptr, room.data(), 0, &count, nullptr}), 0);
  // Four records arrive in spite of the capacity of 2, and count now tells how many the device
  // has.
  EXPECT_EQ(count, 4);
  // Segment 0 carries the index, segment 1 the capacity as four bytes, low byte first.
  EXPECT_EQ(LastRequest().segments[1], Bytes({16, 0, 0, 0}));
  EXPECT_EQ(room[3 * 72], 3);  // channel number of the fourth record

  MctpSimScript refused;
  refused.return_code = "5";
  // A script applies to one request, so the calls after the next one get the simulator's normal
  // answers again.
  sim_.mctp().PushScript(refused);
  std::fill(room.begin(), room.end(), 0x77);
  count = 2;
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetVideoAttr, {1, nullptr, room.data(), 0, &count, nullptr}), 5);
  EXPECT_EQ(room[0], 0x77);
  EXPECT_EQ(count, 2);

  // A device that claims more than 16 records gets 16 copied.
  MctpSimScript many;
  // The reply holds 16 records but a count of 40. The reported count stays 40, while the copy ends
  // at byte 16 * 72 = 1152.
  many.segments = std::vector<Bytes>{Bytes(16 * 72, 1), Bytes({40, 0, 0, 0})};
  sim_.mctp().PushScript(many);
  // One record more than can be copied, so that writing past the sixteenth shows up in the fill
  // bytes.
  std::vector<uint8_t> big(17 * 72, 0x77);
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetVideoAttr, {0, nullptr, big.data(), 0, &count, nullptr}), 0);
  EXPECT_EQ(count, 40);
  EXPECT_EQ(big[16 * 72 - 1], 1);
  EXPECT_EQ(big[16 * 72], 0x77);
}

TEST_F(ZoptEngine, StreamEncryptionReadGoesThroughSixteenRecords) {
  const Bytes stored(3 * 48, 0x21);
  // The key is the index in text form, matching the index 0 of the calls below.
  sim_.mctp().Store("QZ_ZOPT_MEDIA_GetStreamEncryptAttr", "0", {stored, 3});
  std::vector<uint8_t> room(40 * 48, 0x77);
  int count = 40;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetStreamEncryptAttr, {0, nullptr, room.data(), 0, &count, nullptr}),
            0);
  // The request asks for the smaller of the capacity and 16: a capacity of 40 is sent as 16, the
  // capacity of 2 further down as 2.
  EXPECT_EQ(LastRequest().segments[1], Bytes({16, 0, 0, 0}));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(room[3 * 48 - 1], 0x21);
  // Three records of 48 bytes end at byte 143, so byte 144 must still hold the fill value.
  EXPECT_EQ(room[3 * 48], 0x77);

  std::fill(room.begin(), room.end(), 0x77);
  count = 2;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetStreamEncryptAttr, {0, nullptr, room.data(), 0, &count, nullptr}),
            0);
  EXPECT_EQ(LastRequest().segments[1], Bytes({2, 0, 0, 0}));
  // The stored count is reported even though only two records fitted. A result above the capacity
  // tells the caller that records were left out.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(room[2 * 48], 0x77);

  count = -1;
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetStreamEncryptAttr, {0, nullptr, room.data(), 0, &count, nullptr}),
            kZoptBadArgument);

  // The device's code comes back, nothing is copied.
  MctpSimScript refused;
  // The return code is accepted in hexadecimal as well as in the plain decimal form used for the
  // video read.
  refused.return_code = "0x9";
  sim_.mctp().PushScript(refused);
  std::fill(room.begin(), room.end(), 0x77);
  count = 4;
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetStreamEncryptAttr, {0, nullptr, room.data(), 0, &count, nullptr}),
            9);
  EXPECT_EQ(room[0], 0x77);
  EXPECT_EQ(count, 4);

  // A count beyond the 16 records received copies no more than those.
  MctpSimScript many;
  many.segments = std::vector<Bytes>{Bytes(16 * 48, 2), Bytes({50, 0, 0, 0})};
  sim_.mctp().PushScript(many);
  count = 40;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetStreamEncryptAttr, {0, nullptr, room.data(), 0, &count, nullptr}),
            0);
  // The copy is bounded by three numbers, the capacity 40, the count 50 and the 16 records
  // received. The smallest wins, while count still reports 50.
  EXPECT_EQ(count, 50);
  EXPECT_EQ(room[16 * 48 - 1], 2);
  EXPECT_EQ(room[16 * 48], 0x77);
}

TEST_F(ZoptEngine, CapabilitiesOfOneStreamTypeReportEightChannels) {
  uint8_t caps[128] = {};
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_DEV_GetDevCaps, {0, nullptr, caps, 0, nullptr, nullptr}), 0);
  int32_t channels = 0;
  std::memcpy(&channels, caps, 4);
  // Without a special stream type the first four bytes are the device's own channel count.
  EXPECT_EQ(channels, 4);

  // Only the target changes, not the simulator, so the 8 that follows is put in by the engine.
  target_.stream_type_code = 0x04000009;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_DEV_GetDevCaps, {0, nullptr, caps, 0, nullptr, nullptr}), 0);
  std::memcpy(&channels, caps, 4);
  EXPECT_EQ(channels, 8);

  // Also when the call fails.
  MctpSimScript missing;
  missing.status = 404;
  sim_.mctp().PushScript(missing);
  // Clearing the buffer removes the 8 left by the call before, so the failing call has to write it
  // again.
  std::memset(caps, 0, sizeof caps);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_DEV_GetDevCaps, {0, nullptr, caps, 0, nullptr, nullptr}),
            mctp::kErrNoSuchMethod);
  std::memcpy(&channels, caps, 4);
  EXPECT_EQ(channels, 8);
}

TEST_F(ZoptEngine, RequestsCarryExactlyTheBytesOfTheirShape) {
  uint8_t rights[4 * 128];
  int count = 4;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_SYS_USERMNG_GetAuthorityList, {0, nullptr, rights, 0, &count, nullptr}), 0);
  const auto raw = LastRequest().raw;
  const std::string text(raw.begin(), raw.end());
  // The body is the single line Segment-Num:0 with its line end, 13 + 2 = 15 bytes. The capacity
  // of 4 is therefore not sent for this call.
  EXPECT_NE(text.find("Content-Length:15\r\n\r\nSegment-Num:0\r\n"), std::string::npos);

  uint8_t tv[40];
  std::memset(tv, 0xAA, sizeof tv);
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_TV_SetTVAttr, {0, tv, nullptr, 0, nullptr, nullptr}), 0);
  // Only the first 4 of the 40 bytes given travel for this row.
  EXPECT_EQ(LastRequest().segments, std::vector<Bytes>{Bytes(4, 0xAA)});

  const uint16_t port = 0x1F90;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_NET_SetWebServerPort, {0, &port, nullptr, 0, nullptr, nullptr}), 0);
  // The value travels as two bytes in memory order, low byte first, not in network order.
  EXPECT_EQ(LastRequest().segments, std::vector<Bytes>{Bytes({0x90, 0x1F})});

  const char state = 1;
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_NET_Network_SetUPnpState, {0, &state, nullptr, 0, nullptr, nullptr}), 0);
  // The method on the wire can differ from the export name, and the simulator sees only the
  // method.
  EXPECT_EQ(LastRequest().method, "QZ_ZOPT_SetUpnpStat");
  EXPECT_EQ(LastRequest().segments, std::vector<Bytes>{Bytes({1})});

  uint8_t name[64];
  // The bytes after the terminator are set to a known value because all 64 bytes of the name are
  // sent. A caller must therefore supply a 64-byte buffer even for a short name.
  std::memset(name, 0xEE, sizeof name);
  std::memcpy(name, "eth0", 5);
  uint8_t netdev[112] = {};
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_NET_Network_SetNetdevAttr, {0, netdev, nullptr, 0, nullptr, name}), 0);
  EXPECT_EQ(LastRequest().segments[0], Bytes(name, name + 64));

  uint8_t wifi[60] = {};
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_NET_Network_GetWifiAttr, {0, nullptr, wifi, 0, nullptr, nullptr}), 0);
  const auto wraw = LastRequest().raw;
  const std::string wtext(wraw.begin(), wraw.end());
  EXPECT_EQ(wtext.substr(0, wtext.find("\r\n")), "REMOTE QZ_ZOPT_NET_WifiSetting_GetPara MCTP/1.0");
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_NET_Network_SetWifiAttr, {0, wifi, nullptr, 0, nullptr, nullptr}), 0);
  EXPECT_EQ(LastRequest().method, "QZ_ZOPT_NET_WifiSetting_SetPara");

  uint8_t records[2 * 56] = {};
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_SetAudioAttr, {5, records, nullptr, 2, nullptr, nullptr}), 0);
  const auto set = LastRequest().segments;
  ASSERT_EQ(set.size(), 3u);
  // An indexed array travels as index, records and count, in this order: 5, then 2 * 56 = 112
  // bytes, then 2.
  EXPECT_EQ(set[0], Bytes({5, 0, 0, 0}));
  EXPECT_EQ(set[1].size(), 2u * 56);
  EXPECT_EQ(set[2], Bytes({2, 0, 0, 0}));

  count = 0;  // a capacity of 0 is sent as it is and copies nothing
  ASSERT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetAudioAttr, {5, nullptr, records, 0, &count, nullptr}), 0);
  EXPECT_EQ(LastRequest().segments[1], Bytes({0, 0, 0, 0}));
  // The two records stored under index 5 just above are reported although there was no room to
  // copy one.
  EXPECT_EQ(count, 2);
}

TEST_F(ZoptEngine, ResultRule) {
  uint8_t rec[40];
  MctpSimScript s404;
  s404.status = 404;
  // Status 404 becomes the no-such-method error for a set and a command alike, and the script is
  // pushed again for each call it should affect.
  sim_.mctp().PushScript(s404);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_GUI_SetAttr, {0, rec, nullptr, 0, nullptr, nullptr}),
            mctp::kErrNoSuchMethod);
  sim_.mctp().PushScript(s404);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_DEV_SaveFlash, {}), mctp::kErrNoSuchMethod);

  MctpSimScript s503;
  s503.status = 503;
  sim_.mctp().PushScript(s503);
  // Other failing statuses, such as this one, come back as their own number.
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_GUI_GetAttr, {0, nullptr, rec, 0, nullptr, nullptr}), 503);

  // The device's own code passes through unchanged.
  MctpSimScript exists;
  exists.return_code = "0x10";
  sim_.mctp().PushScript(exists);
  uint8_t user[728] = {}, list[240] = {};
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_SYS_USERMNG_AddUser, {0, user, list, 0, nullptr, nullptr}), 16);

  // A get whose reply lacks its segments fails and leaves the buffer alone.
  std::memset(rec, 0x77, sizeof rec);
  MctpSimScript empty;
  // An empty list means a reply without segments. Left unset, the simulator would fill in its
  // usual answer.
  empty.segments = std::vector<Bytes>{};
  sim_.mctp().PushScript(empty);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_GUI_GetAttr, {0, nullptr, rec, 0, nullptr, nullptr}),
            mctp::kErrSegmentCount);
  EXPECT_EQ(rec[0], 0x77);
  MctpSimScript no_body;
  // The header ends right after the return code, so there is no body at all. A get cannot succeed
  // on this even though the code is 0.
  no_body.raw = AsBytes("MCTP/1.0 200 OK\r\nReturn-Code:0\r\n\r\n");
  sim_.mctp().PushScript(no_body);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_GUI_GetAttr, {0, nullptr, rec, 0, nullptr, nullptr}),
            static_cast<int>(0xA1006002u));
  EXPECT_EQ(rec[0], 0x77);
  int count = 4;
  sim_.mctp().PushScript(empty);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_MEDIA_GetAudioAttr, {0, nullptr, rec, 0, &count, nullptr}),
            mctp::kErrSegmentCount);
  // The count keeps the caller's capacity when the read fails, just as the buffer keeps its bytes.
  EXPECT_EQ(count, 4);

  // A set or command takes a reply without body as the device's result.
  sim_.mctp().PushScript(no_body);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_GUI_SetAttr, {0, rec, nullptr, 0, nullptr, nullptr}), 0);
  no_body.raw = AsBytes("MCTP/1.0 200 OK\r\nReturn-Code:3\r\n\r\n");
  sim_.mctp().PushScript(no_body);
  // Without a body the return code in the header still decides the result, so a 3 is not taken for
  // success.
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_DEV_RestartMachine, {}), 3);

  // No status line: the exchange's own failure.
  MctpSimScript cut;
  cut.close_after = 10;
  sim_.mctp().PushScript(cut);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_GUI_GetAttr, {0, nullptr, rec, 0, nullptr, nullptr}),
            static_cast<int>(0xA1528102u));

  // A device that is switched off: the connect failure, not an old code.
  sim_.mctp().PushScript(exists);
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_DEV_SaveFlash, {}), 16);
  // This has to stay the last step, since no later call in this test could reach the simulator.
  sim_.Stop();
  EXPECT_EQ(Call(ZoptId::QZ_ZOPT_DEV_SaveFlash, {}), mctp::kErrConnect);
}

TEST_F(ZoptEngine, DeviceIdentifier) {
  unsigned char id[16];
  std::memset(id, 0x55, sizeof id);
  // On entry the room in id, on return the bytes used: three letters plus six bytes make 9.
  int length = 16;
  ASSERT_EQ(GetDvrUid(target_, id, &length), 0);
  EXPECT_EQ(length, 9);
  // The seven elements not listed are zero, so with room for 16 the rest of the buffer must be
  // cleared from its 0x55 fill.
  const unsigned char expected[16] = {'D', 'V', 'R', 0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
  EXPECT_EQ(std::memcmp(id, expected, 16), 0);
  // The interface asked for is the device name, all 64 bytes of the record's head.
  const auto requests = sim_.mctp().Requests();
  // One identifier takes two exchanges, and the second depends on the name found by the first.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "QZ_ZOPT_NET_Network_GetNetdevAttr");
  // The explicit length of 7 keeps the terminator in the comparison, so a longer name with the
  // same start would fail.
  EXPECT_EQ(std::string(requests[1].segments[0].begin(), requests[1].segments[0].begin() + 7),
            std::string("DVRSIM\0", 7));

  // One byte less than the identifier needs. The refusal comes before any exchange, so the log
  // stays at two requests.
  length = 8;
  EXPECT_EQ(GetDvrUid(target_, id, &length), kZoptBadArgument);
  EXPECT_EQ(sim_.mctp().Requests().size(), 2u);
  EXPECT_EQ(GetDvrUid(target_, nullptr, &length), kZoptBadArgument);
  EXPECT_EQ(GetDvrUid(target_, id, nullptr), kZoptBadArgument);

  MctpSimScript s404;
  s404.status = 404;
  // The default script lets the first exchange succeed, so the 404 strikes the second and the call
  // fails halfway.
  sim_.mctp().PushScript({});
  sim_.mctp().PushScript(s404);
  // Nine is enough room: the call passes the argument check and fails only on the device's answer,
  // leaving id and length as they were.
  length = 9;
  std::memset(id, 0x55, sizeof id);
  EXPECT_EQ(GetDvrUid(target_, id, &length), mctp::kErrNoSuchMethod);
  EXPECT_EQ(id[0], 0x55);
  EXPECT_EQ(length, 9);
}

}  // namespace
}  // namespace zopt

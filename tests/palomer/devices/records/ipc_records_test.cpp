// The camera and NVR records against the camera simulator through the
// typed camera calls, one row per record: each is read (size word and number
// in the request), holds the values the simulator seeded at the fields'
// places, encodes to exactly the bytes the device holds, and written back
// unchanged leaves the device with the same bytes. Then the calls' own
// cases: the streams of every channel in one request, a short reply, the
// commands without a record.
#include "devices/records/ipc_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/records/ipc_calls.h"
#include "ipc_sim.h"
#include "jw_net.h"
#include "record_corpus.h"

namespace palomer::devices::records {
namespace {

using namespace ipc;
using Bytes = std::vector<std::uint8_t>;

// Members are public because the rows' lambdas, built in a free function outside the class, call
// Get, Set and Held on the fixture they are handed.
class IpcRecords : public testing::Test {
 public:
  // The library is initialised first, then the simulator started, then the login made, since the
  // login dials the simulator's port on the loopback address. A failed step ends SetUp there and
  // the test body is skipped.
  void SetUp() override {
    ASSERT_EQ(JW_NET_Init(), 0);
    ASSERT_TRUE(sim_.Start());
    std::uint8_t reply[JW_NET_LOGIN_REPLY_SIZE] = {};
    ASSERT_EQ(JW_NET_Login(&login_, "admin", "admin", "127.0.0.1", sim_.port(), JW_NET_MODE_DIRECT,
                           JW_NET_PROTO_HTTP_LIVE, 0, 0, 5000, nullptr, reply, nullptr),
              0);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed part way, so the handle may still be null here. The
    // logout comes while the simulator is still up, and the library is closed last because the
    // logout uses it.
    if (login_) JW_NET_Logout(login_);
    sim_.Stop();
    JW_NET_DeInit();
  }

  // Reads record R of `number` (and stream kind) as a page asks for it:
  // size word, number, kind, zeros.
  template <class R>
  R Get(int number, std::uint32_t kind = 0) {
    // Value-initialised, so whatever the lines below don't set goes out as zero.
    R request{};
    // The requires checks let one template serve records with and without these members: a record
    // lacking a size, number or kind simply skips that line at compile time.
    if constexpr (requires { request.size; }) request.size = R::kSize;
    // Cast to the member's own integer type, whatever width the record gives it, so a channel or
    // account index passes without a narrowing warning.
    if constexpr (requires { request.number; })
      request.number = static_cast<decltype(request.number)>(number);
    if constexpr (requires { request.kind; }) request.kind = kind;
    unsigned size = 0;
    // The ipc:: prefix is needed: inside the class a plain Get finds this member instead. The
    // reply is decoded over the request, so one object serves both ways. The checks are EXPECT
    // because ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(ipc::Get(login_, &request, &size), 0);
    EXPECT_EQ(size, R::kSize);
    return request;
  }
  template <class R>
  int Set(const R& record) {
    return ipc::Set(login_, record);
  }
  // The simulator's own bytes for a record, the yardstick for each comparison. A record it doesn't
  // hold comes back empty, which then fails the caller's size or byte comparison and doesn't
  // throw.
  Bytes Held(std::uint32_t get_code, int number = 0, std::uint32_t kind = 0) const {
    return sim_.Record(get_code, number, kind).value_or(Bytes{});
  }

  // Four channels, so channel numbers run from 0 to 3; the device information row and the
  // four-record stream request both depend on this count.
  ipcsim::IpcSim sim_{ipcsim::Options{.nvr = true, .channels = 4}};
  JW_NET_LOGIN login_ = nullptr;
};

// Copies the encoded bytes into a vector so that they compare directly with what Held returns.
template <class R>
Bytes Image(const R& r) {
  const auto a = Encoded(r);
  return Bytes(a.begin(), a.end());
}

// One record kind of one channel (or stream, or account): read, checked,
// written back unchanged.
struct Row {
  const char* name;
  // Hides the record type behind a plain call on the fixture, which lets rows of different records
  // share one vector.
  std::function<void(IpcRecords&)> run;
};

// Builds a row without running it. R is named at the call, which fixes the type of the check and
// lets a plain lambda convert to it. Everything is captured by value, as the row is run after this
// function has returned.
template <class R>
Row Of(const char* name, int number, std::uint32_t kind, std::function<void(const R&)> check) {
  return Row{name, [=](IpcRecords& t) {
               const Bytes held = t.Held(R::kGet, number, kind);
               // An ASSERT here leaves the lambda alone, so a row that fails is abandoned while
               // the rows after it still run. An absent record, with 0 bytes, stops at this line
               // before anything is asked of the device.
               ASSERT_EQ(held.size(), R::kSize);
               const R r = t.Get<R>(number, kind);
               check(r);
               KeepSeed(r);
               // Compares whole images, so bytes that no field covers must also have survived the
               // decoding, beyond what the row's check looks at.
               EXPECT_EQ(Image(r), held);
               // A record type without a set code can't be written; its row ends with the
               // comparison above.
               if constexpr (requires { R::kSet; }) {
                 // The return code matters by itself: a refused write would leave the held bytes
                 // equal too, and the next comparison would pass.
                 ASSERT_EQ(t.Set(r), 0);
                 EXPECT_EQ(t.Held(R::kGet, number, kind), held);
               }
             }};
}

// The rows share one login and one simulator and run in order, so each write must leave the device
// as it was for the rows that follow.
TEST_F(IpcRecords, EachRecordReadsItsFieldsAndGoesBackByteForByte) {
  const std::vector<Row> rows = {
      Of<DeviceInfo>("device information", 0, 0,
                     [](const DeviceInfo& r) {
                       EXPECT_EQ(r.serial.View(), "SIM0000001");
                       EXPECT_EQ(r.identifier.View(), "SIMDEV0001");
                       EXPECT_EQ(r.model.View(), "JW_NVR_SIM");
                       EXPECT_EQ(r.name.View(), "Simulated NVR");
                       EXPECT_EQ(r.software.View(), "SW1.0");
                       EXPECT_EQ(r.start_time.View(), "2013-08-15 00:00:00");
                       EXPECT_EQ(r.channels, 4);
                     }),
      Of<TimeCfg>("clock", 0, 0,
                  [](const TimeCfg& r) {
                    EXPECT_EQ(r.year, 2026);
                    EXPECT_EQ(r.second, 53);
                    EXPECT_EQ(r.zone_set, 1);
                    EXPECT_EQ(r.zone, 20);
                    EXPECT_EQ(r.rule, (std::array<std::uint8_t, 4>{1, 2, 3, 9}));
                  }),
      Of<NtpCfg>("time server", 0, 0,
                 [](const NtpCfg& r) {
                   EXPECT_EQ(r.sync, 1);
                   EXPECT_EQ(r.interval, 12);
                 }),
      Of<ColourCfg>("colour of channel 2", 2, 0,
                    [](const ColourCfg& r) {
                      // The number asked for must come back in the record, which shows that the
                      // reply is for channel 2.
                      EXPECT_EQ(r.number, 2u);
                      EXPECT_EQ(r.values, (std::array<std::int32_t, 4>{42, 57, 62, 72}));
                    }),
      Of<ImageCfg>("image", 0, 0,
                   [](const ImageCfg& r) {
                     EXPECT_EQ(r.flip.View(), "on");
                     EXPECT_EQ(r.mirror.View(), "off");
                   }),
      Of<VideoCfg>("video of channel 1", 1, 0,
                   [](const VideoCfg& r) {
                     EXPECT_EQ(r.number, 1);
                     EXPECT_EQ(r.time_overlay, 1);
                     EXPECT_EQ(r.name_overlay, 0);
                   }),
      Of<StreamCfg>("sub stream of channel 2", 2, 1,
                    [](const StreamCfg& r) {
                      EXPECT_EQ(r.number, 2u);
                      EXPECT_EQ(r.kind, 1u);
                      EXPECT_EQ(r.frame_rate, 13u);
                      EXPECT_EQ(r.quality_control, 1u);
                      EXPECT_EQ(r.quality, 5u);
                    }),
      Of<RecordCfg>("recording of channel 3", 3, 0,
                    [](const RecordCfg& r) {
                      EXPECT_EQ(r.number, 3);
                      EXPECT_EQ(r.enable, 0);
                      EXPECT_EQ(r.mode, 1);
                      EXPECT_EQ(r.pack, 3);
                      EXPECT_EQ(r.taping, 0);
                    }),
      Of<NvrDiskInfo>("disks", 0, 0,
                      [](const NvrDiskInfo& r) {
                        // Both values need more than 32 bits: 1 << 40 and 1 << 39 have all-zero
                        // low halves, so a field read as 32 bits would give 0 here.
                        EXPECT_EQ(r.total[0], 1ull << 40);
                        EXPECT_EQ(r.free[0], 1ull << 39);
                      }),
      Of<MotionCfg>("motion of channel 2", 2, 0,
                    [](const MotionCfg& r) {
                      EXPECT_EQ(r.enable, 1);
                      EXPECT_EQ(r.sensitivity, 3);
                      EXPECT_EQ(r.link.email, 1);
                      EXPECT_EQ(r.link.cleared, 0x42);
                    }),
      Of<AlarmInCfg>("alarm input 1", 1, 0,
                     [](const AlarmInCfg& r) {
                       EXPECT_EQ(r.type, 2);
                       EXPECT_EQ(r.link.email, 1);
                     }),
      Of<AlarmTimingCfg>("alarm timing", 0, 0,
                         [](const AlarmTimingCfg& r) {
                           EXPECT_EQ(r.buzzer_time, 2);
                           EXPECT_EQ(r.record_time, 3);
                           EXPECT_EQ(r.pre_record, 1);
                           EXPECT_EQ(r.output_time, 4);
                           EXPECT_EQ(r.cleared, 9);
                         }),
      Of<ShelterCfg>("video cover", 0, 0,
                     [](const ShelterCfg& r) {
                       EXPECT_EQ(r.alarm, 1);
                       EXPECT_EQ(r.sensitivity, 2);
                     }),
      Of<AlarmCfg>("device alarms", 0, 0,
                   [](const AlarmCfg& r) {
                     EXPECT_EQ(r.disk_buzzer, 1);
                     EXPECT_EQ(r.low_space_output, 5);
                     EXPECT_EQ(r.network_output, 1);
                     EXPECT_EQ(r.card_output, 1);
                     EXPECT_EQ(r.write_flag, 2);
                   }),
      Of<PtzCfg>("PTZ of channel 1", 1, 0,
                 [](const PtzCfg& r) {
                   EXPECT_EQ(r.data_bits, 7);
                   EXPECT_EQ(r.stop_bits, 2u);
                   EXPECT_EQ(r.parity, 2);
                   EXPECT_EQ(r.address, 3);
                 }),
      Of<NetCfg>("network", 0, 0,
                 [](const NetCfg& r) {
                   EXPECT_EQ(r.mode, 2u);
                   EXPECT_EQ(r.camera_port, 5001u);
                   EXPECT_EQ(r.nvr_port, 6001u);
                 }),
      Of<EmailCfg>("e-mail", 0, 0,
                   [](const EmailCfg& r) {
                     EXPECT_EQ(r.port, 2525u);
                     EXPECT_EQ(r.encryption, 1);
                     EXPECT_EQ(r.authentication, 2);
                     EXPECT_EQ(r.write_flag, 3);
                   }),
  };
  for (const Row& r : rows) {
    // Puts the row's name in the failure messages, since the checks' own lines don't tell which
    // call of the shared lambda failed.
    SCOPED_TRACE(r.name);
    r.run(*this);
  }
}

TEST_F(IpcRecords, AccountsGoBackByteForByte) {
  // Accounts have their own lookup in the simulator, UserRecord, so they can't use the table's
  // rows, which go through Held.
  for (int index : {0, 3}) {
    SCOPED_TRACE(index);
    const Bytes held = sim_.UserRecord(index);
    const UserCfg account = Get<UserCfg>(index);
    EXPECT_EQ(account.number, static_cast<std::uint32_t>(index));
    if (index == 0) {
      EXPECT_EQ(account.name.View(), "admin");
    }
    KeepSeed(account);
    EXPECT_EQ(Image(account), held);
    ASSERT_EQ(Set(account), 0);
    EXPECT_EQ(sim_.UserRecord(index), held);
  }
}

// The sub streams of every channel in one request of their records back to
// back: one command, each record then its channel's bytes as the device
// holds them, the reply's length all of them.
TEST_F(IpcRecords, StreamsOfEveryChannelComeInOneRequest) {
  std::array<StreamCfg, 4> streams{};
  for (std::uint32_t ch = 0; ch < streams.size(); ++ch) {
    streams[ch].size = StreamCfg::kSize;
    streams[ch].number = ch;
    streams[ch].kind = StreamCfg::kSub;
  }
  // The expected payload is built before the call, because GetStreams writes the replies over
  // these same records.
  Bytes request;
  for (const StreamCfg& r : streams) {
    const Bytes one = Image(r);
    request.insert(request.end(), one.begin(), one.end());
  }
  // Counted from here, as commands sent earlier, such as during the login, may already be in the
  // log.
  const std::size_t before = sim_.Commands().size();
  unsigned size = 0;
  ASSERT_EQ(GetStreams(login_, streams, &size), 0);
  EXPECT_EQ(size, streams.size() * StreamCfg::kSize);
  const auto commands = sim_.Commands();
  // An ASSERT, so that back() below is known to be this call's command and the list is not empty.
  ASSERT_EQ(commands.size(), before + 1);
  EXPECT_EQ(commands.back().request.code, StreamCfg::kGet);
  EXPECT_EQ(commands.back().request.payload, request);
  for (std::uint32_t ch = 0; ch < streams.size(); ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(Image(streams[ch]), Held(StreamCfg::kGet, static_cast<int>(ch), StreamCfg::kSub));
  }
}

// A reply shorter than the record: its length reported, its bytes over the
// request's, the request's bytes beyond it.
TEST_F(IpcRecords, AShortReplyLeavesTheRequestBeyondIt) {
  ipcsim::Script short_reply;
  // Little-endian: 76, 0, 0, 0 is the size word 76, and 0xEF, 0x07 is 0x07EF, the year 2031. Two
  // zero bytes fill the reply up to 8.
  short_reply.payload = Bytes{76, 0, 0, 0, 0xEF, 0x07, 0, 0};
  sim_.SetScript(TimeCfg::kGet, short_reply);
  TimeCfg clock{};
  clock.size = TimeCfg::kSize;
  // Nonzero marks in fields beyond the reply's 8 bytes: a decoder that cleared the rest of the
  // record would turn 7 and 59 into 0.
  clock.month = 7;
  clock.second = 59;
  unsigned size = 0;
  // A short reply still counts as success, so a caller learns of it from the reported size and not
  // from the return code.
  ASSERT_EQ(ipc::Get(login_, &clock, &size), 0);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(clock.size, TimeCfg::kSize);
  EXPECT_EQ(clock.year, 2031);
  EXPECT_EQ(clock.month, 7);
  EXPECT_EQ(clock.second, 59);
}

// Reboot and factory defaults go as their codes alone; any other code is
// refused without a word to the device.
TEST_F(IpcRecords, CommandsGoWithoutARecord) {
  for (const std::uint32_t code : {kReboot, kFactoryDefaults}) {
    SCOPED_TRACE(code);
    const std::size_t before = sim_.Commands().size();
    ASSERT_EQ(Command(login_, code), 0);
    const auto commands = sim_.Commands();
    ASSERT_EQ(commands.size(), before + 1);
    EXPECT_EQ(commands.back().request.code, code);
    EXPECT_TRUE(commands.back().request.payload.empty());
  }
  const std::size_t before = sim_.Commands().size();
  // A code the device does know, but one that goes with a record, so Command turns it down itself
  // with an argument error; the unchanged command count then shows that nothing was sent.
  EXPECT_EQ(Command(login_, TimeCfg::kSet), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(sim_.Commands().size(), before);
}

}  // namespace
}  // namespace palomer::devices::records

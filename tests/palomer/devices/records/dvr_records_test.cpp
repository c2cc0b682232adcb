// The DVR records against the DVR simulator, one row per record: each is
// read through the device library, holds the values the simulator seeded at
// the fields' places, encodes to exactly the bytes the device holds, and
// written back unchanged leaves the device with the same bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "XJ_VorEvi.h"
#include "devices/records/dvr_calls.h"
#include "dvr_sim.h"
#include "record_corpus.h"

namespace palomer::devices::records {
namespace {

using namespace dvr;
using Bytes = std::vector<std::uint8_t>;

// Each test gets a simulator and a device handle of its own, so what one test writes or deletes
// never shows in another.
class DvrRecords : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    // The simulator has to be running first, since its RPC port is the one opened here.
    handle_ = QZ_ZOPT_Open_Device("127.0.0.1", sim_.rpc_port(), "admin", "admin", 0);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    // The handle is still null when SetUp() failed before or at the opening. Otherwise it is
    // closed while the simulator can still answer.
    if (handle_) QZ_ZOPT_Close_Device(handle_);
    sim_.Stop();
  }
  // Looks straight into the simulator's store, without the device library, which makes it the
  // independent side of each comparison. The key tells apart entries of one family, such as the
  // video attributes of stream "0" and "1". Empty bytes mean that nothing is stored there.
  Bytes Held(const std::string& family, const std::string& key = "") {
    const auto entry = sim_.mctp().Stored(family, key);
    return entry ? entry->bytes : Bytes{};
  }

  dvrsim::DvrSim sim_;
  void* handle_ = nullptr;
};

// Copies the encoded record into a vector, so that records of any size compare directly with what
// Held() returns.
template <class R>
Bytes Image(const R& r) {
  const auto a = Encoded(r);
  return Bytes(a.begin(), a.end());
}
// Joins the encodings of the first `count` records without gaps, as the device holds an array. The
// callers pass arrays of kMaxChannels entries, of which only the first ones were read: a count of
// 4 gives four encodings, and the spare entries add nothing. A count beyond the array stops at its
// end.
template <class R>
Bytes Images(const std::vector<R>& records, std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count && i < records.size(); ++i) {
    const Bytes one = Image(records[i]);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// One record kind: read it, check it, write it back; `family` is where the
// simulator keeps it.
struct Row {
  // Shown by SCOPED_TRACE, so a failure inside the shared loop tells which record it belongs to.
  const char* name;
  std::string family;
  std::string key;
  // Reads, checks the values and returns the record's bytes (empty: the
  // read failed); then `write` sends what was read.
  std::function<Bytes(void*)> read;
  // Sends what `read` stored, so it must run after it. It is left empty for a record that is only
  // read, and the loop then skips the writing.
  std::function<int(void*)> write;
};

// A plain record: read once, checked, written from the decoded copy.
template <class R, bool kWritable = true>
Row One(const char* name, std::string family, std::function<void(const R&)> check) {
  // Both functions hold this pointer: what `read` decodes is what `write` encodes, and the record
  // outlives this call for as long as the row does.
  auto kept = std::make_shared<R>();
  Row row{name, std::move(family), "", {}, {}};
  row.read = [kept, check](void* h) {
    // Empty bytes never equal the stored ones, which the loop requires to be non-empty, so a
    // failed read fails its row without running the value checks on an unread record.
    if (Read(h, kept.get()) != 0) return Bytes{};
    check(*kept);
    KeepSeed(*kept);
    return Image(*kept);
  };
  // With kWritable false this statement is not instantiated, so a read-only record type needs no
  // Write() of its own.
  if constexpr (kWritable) row.write = [kept](void* h) { return Write(h, *kept); };
  return row;
}

// A record array of `count` entries.
template <class R>
Row List(const char* name, std::string family, int count, std::function<void(const std::vector<R>&)> check) {
  // The array has room for kMaxChannels entries although only `count` are expected, so the count
  // the read hands back is tested, not the size of the buffer.
  auto kept = std::make_shared<std::vector<R>>(kMaxChannels);
  Row row{name, std::move(family), "", {}, {}};
  row.read = [kept, check, count](void* h) {
    // The call takes the number wanted and returns the number read in the same variable. The
    // captured count is const inside the lambda and stays the expected value; any other number
    // back counts as a failed read.
    int n = count;
    if (ReadList(h, std::span<R>(*kept), &n) != 0 || n != count) return Bytes{};
    check(*kept);
    KeepSeed((*kept)[0]);
    return Images(*kept, static_cast<std::size_t>(count));
  };
  // The span covers the whole array, so the count is what limits the write to the entries that
  // were read.
  row.write = [kept, count](void* h) { return WriteList(h, std::span<const R>(*kept), count); };
  return row;
}

// Every row goes through the same steps in the loop at the end: the stored bytes are noted, the
// record is read and checked field by field, its encoding is compared with those bytes, and a
// writable record is sent back. To cover another record, add a row with its family and a few
// seeded values.
TEST_F(DvrRecords, EachRecordReadsItsFieldsAndGoesBackByteForByte) {
  // The list rows ask for exactly this many entries, and the capabilities row checks that the
  // device reports the same number.
  const int channels = sim_.config().channels;
  std::vector<Row> rows = {
      One<DevCaps, false>("caps", "QZ_ZOPT_DEV_GetDevCaps",
                          [&](const DevCaps& r) {
                            EXPECT_EQ(r.channels, channels);
                            EXPECT_EQ(r.alarm_inputs, 4);
                            EXPECT_EQ(r.ddns_entries, 1);
                          }),
      One<DeviceInfo, false>("device information", "QZ_ZOPT_DEV_GetDeviceInfo",
                             [](const DeviceInfo& r) {
                               EXPECT_EQ(r.name.View(), "DVRSIM");
                               EXPECT_EQ(r.model_number.View(), "38418");
                               EXPECT_EQ(r.software.View(), "V3.2.1 build 240101");
                               EXPECT_EQ(r.release_date.View(), "2024-01-01");
                               EXPECT_EQ(r.device_id.View(), "DVR0200000001");
                             }),
      One<HddInfo, false>("disks", "QZ_ZOPT_DEV_GetHddInfo",
                          [](const HddInfo& r) {
                            // The four states all differ, so entries decoded in the wrong order or
                            // shifted by one are noticed.
                            EXPECT_EQ(r.state, (std::array<std::int32_t, 4>{2, 1, 0, 3}));
                            // 1000204886016 does not fit into 32 bits, so a total that lost its
                            // upper half would fail here.
                            EXPECT_EQ(r.total[1], 1000204886016ull);
                            EXPECT_EQ(r.free[0], 1999999999ull);
                          }),
      One<SystemAttr>("system", "QZ_ZOPT_SYS_GetSystemAttr",
                      [](const SystemAttr& r) {
                        EXPECT_EQ(r.language, 1);
                        EXPECT_EQ(r.standard, 0);
                      }),
      One<DaylightAttr>("daylight", "QZ_ZOPT_SYS_GetDaylightAttr",
                        [](const DaylightAttr& r) {
                          EXPECT_EQ(r.on, 1);
                          EXPECT_EQ(r.start_month, 2);
                          EXPECT_EQ(r.end_month, 9);
                          EXPECT_EQ(r.end_hour, 3);
                        }),
      One<AlarmInAttr>("alarm inputs", "QZ_ZOPT_ALARM_GetAlarmInAttr",
                       [](const AlarmInAttr& r) {
                         // The checks in this record use different indexes, 2 here and 1 below, so
                         // an array read from the wrong place does not pass on its first entry
                         // alone.
                         EXPECT_EQ(r.input_mode[2], 2);
                         EXPECT_EQ(r.video_loss_buzzer[1], 1);
                         EXPECT_EQ(r.disk_buzzer, 1);
                         EXPECT_EQ(r.disk_space_buzzer, 2);
                       }),
      One<AlarmOutAttr>("alarm outputs", "QZ_ZOPT_ALARM_GetAlarmOutAttr",
                        [](const AlarmOutAttr& r) {
                          EXPECT_EQ(r.buzzer_delay, 10);
                          EXPECT_EQ(r.output_time, 30);
                          EXPECT_EQ(r.record_delay, 120);
                          EXPECT_EQ(r.pre_record, 10);
                          EXPECT_EQ(r.disk_space_output, 3);
                          EXPECT_EQ(r.video_loss_output[0], 1);
                          EXPECT_EQ(r.link_record[1], 1);
                          EXPECT_EQ(r.link_esms[1], 1);
                        }),
      One<IpFilterAttr>("IP filter", "QZ_ZOPT_BWIP_GetAttr",
                        [](const IpFilterAttr& r) {
                          EXPECT_EQ(r.mode, 1);
                          // The count is 2, yet block[4] below must hold its address as well: the
                          // decoding fills the whole table and does not stop at the count.
                          EXPECT_EQ(r.block_count, 2);
                          EXPECT_EQ(r.block[1].state, 1);
                          EXPECT_EQ(r.block[1].number, 7);
                          // Addresses are four bytes in the order they are written, so this one is
                          // 10.0.0.5.
                          EXPECT_EQ(r.block[1].address, (std::array<std::uint8_t, 4>{10, 0, 0, 5}));
                          EXPECT_EQ(r.block[4].address, (std::array<std::uint8_t, 4>{172, 16, 3, 40}));
                        }),
      One<FtpAttr>("FTP", "QZ_ZOPT_FTP_GetAttr",
                   [](const FtpAttr& r) {
                     EXPECT_EQ(r.on, 1);
                     EXPECT_EQ(r.port, 21);
                     EXPECT_EQ(r.host.View(), "ftp.example.com");
                     EXPECT_EQ(r.user.View(), "upload");
                     EXPECT_EQ(r.password.View(), "ftppass");
                   }),
      One<SmsAttr>("SMS", "QZ_ZOPT_NETSMS_GetAttr",
                   [](const SmsAttr& r) {
                     EXPECT_EQ(r.interval, 2);
                     EXPECT_EQ(r.user.View(), "smsuser");
                     EXPECT_EQ(r.password.View(), "smspass1");
                     EXPECT_EQ(r.phones[1].View(), "13800000002");
                   }),
      One<EmailAttr>("e-mail", "QZ_ZOPT_NET_GetEmailAttr",
                     [](const EmailAttr& r) {
                       EXPECT_EQ(r.on, 1);
                       EXPECT_EQ(r.server.View(), "smtp.example.com");
                       EXPECT_EQ(r.port, 25);
                       EXPECT_EQ(r.password.View(), "mailpass");
                       EXPECT_EQ(r.recipients[1].View(), "office@example.com");
                       EXPECT_EQ(r.sender.View(), "dvr@example.com");
                       EXPECT_EQ(r.interval, 60);
                     }),
      One<DhcpClientAttr>("DHCP client", "QZ_ZOPT_NET_Network_DHCP_Client_GetAttr",
                          [](const DhcpClientAttr& r) { EXPECT_EQ(r.on, 0); }),
      One<DnsList>("DNS", "QZ_ZOPT_NET_Network_GetDNSList",
                   [](const DnsList& r) {
                     EXPECT_EQ(r.server, (std::array<std::uint8_t, 4>{127, 0, 0, 53}));
                   }),
      One<DefaultGateway>("gateway", "QZ_ZOPT_NET_Network_GetDefaultGateway",
                          [](const DefaultGateway& r) {
                            EXPECT_EQ(r.gateway, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
                          }),
      One<PppoeAttr>("PPPoE", "QZ_ZOPT_NET_GetPppoeAttr",
                     [](const PppoeAttr& r) {
                       EXPECT_EQ(r.mode, 2);
                       EXPECT_EQ(r.user.View(), "dialer7");
                       EXPECT_EQ(r.password.View(), "ppp-Seed4");
                     }),
      One<MobileAttr>("mobile access", "QZ_ZOPT_NET_MOBILE_GetAttr",
                      [](const MobileAttr& r) {
                        EXPECT_EQ(r.state, 0);
                        EXPECT_EQ(r.net_type, 96);
                      }),
      One<MobileOwspAttr>("mobile port", "QZ_ZOPT_NET_MOBILE_GetOwspAttr",
                          [](const MobileOwspAttr& r) { EXPECT_EQ(r.port, 15961); }),
      One<UserList, false>("users", "QZ_ZOPT_SYS_USERMNG_GetUserList",
                           [](const UserList& r) { EXPECT_EQ(r.names[0].View(), "Admin"); }),
      List<MotionAttr>("motion", "QZ_ZOPT_ALARM_GetMDAttr", channels,
                       [](const std::vector<MotionAttr>& r) {
                         // Entries up to index 3 are checked, so the simulator needs at least four
                         // channels; with fewer, the last ones would never be filled by the read.
                         EXPECT_EQ(r[3].channel, 3);
                         EXPECT_EQ(r[2].on, 1);
                         EXPECT_EQ(r[2].sensitivity, 4);
                         EXPECT_EQ(r[1].link_buzzer, 1);
                       }),
      List<PtzAttr>("PTZ", "QZ_ZOPT_DEV_GetPtzAttr", channels,
                    [](const std::vector<PtzAttr>& r) {
                      EXPECT_EQ(r[1].protocol, 1);
                      EXPECT_EQ(r[3].baud, 3);
                      EXPECT_EQ(r[3].parity, 0);
                      EXPECT_EQ(r[2].address, 3);
                    }),
      List<RecordAttr>("record attributes", "QZ_ZOPT_RECORDER_GetRecordAttr", channels,
                       [](const std::vector<RecordAttr>& r) {
                         EXPECT_EQ(r[1].enable, 0);
                         EXPECT_EQ(r[2].mode, 1);
                         EXPECT_EQ(r[3].minutes, 60);
                         EXPECT_EQ(r[1].taping, 1);
                       }),
      List<RecordSchedule>("record schedules", "QZ_ZOPT_RECORDER_GetRecordSchedule", channels,
                           [](const std::vector<RecordSchedule>& r) {
                             EXPECT_EQ(r[2].channel, 2);
                             EXPECT_EQ(r[2].flag, 0);
                           }),
      List<DdnsAttr>("dynamic DNS", "QZ_ZOPT_NET_GetDdnsAttr", 1,
                     [](const std::vector<DdnsAttr>& r) {
                       // This list has one entry whatever the number of channels, matching the
                       // ddns_entries of 1 in the capabilities.
                       EXPECT_EQ(r[0].on, 1);
                       EXPECT_EQ(r[0].host.View(), "dvrsim.example.org");
                       EXPECT_EQ(r[0].provider, 1);
                       EXPECT_EQ(r[0].user.View(), "dnsuser");
                       EXPECT_EQ(r[0].password.View(), "ddns-Seed5");
                     }),
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken before anything is written, so both comparisons below are against the bytes the
    // simulator started with.
    const Bytes held = Held(row.family);
    // Without this, a family name that matches nothing would give empty bytes, and a failed read,
    // which is empty too, would pass as equal.
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(row.read(handle_), held);
    if (!row.write) continue;
    ASSERT_EQ(row.write(handle_), 0);
    // Compares the store itself, not a second read: a mistake made alike in encoding and decoding
    // would cancel out in a read.
    EXPECT_EQ(Held(row.family), held);
  }
}

// Covers the calls that do not fit a Row because they take more than the handle and the record: a
// stream number, a device name, a request to fill in, or a bare port. The order matters in places,
// since the device information and the user list read here supply arguments for later calls.
TEST_F(DvrRecords, CallsWithTheirOwnShapesGoBackByteForByte) {
  const int channels = sim_.config().channels;
  for (int stream = 0; stream < 2; ++stream) {
    SCOPED_TRACE(stream);
    const Bytes held = Held("QZ_ZOPT_MEDIA_GetVideoAttr", std::to_string(stream));
    // As in List(), the buffer has room for kMaxChannels while `count` carries the wanted number
    // in and the number read out.
    std::array<VideoAttr, kMaxChannels> video{};
    int count = channels;
    ASSERT_EQ(ReadVideo(handle_, stream, video, &count), 0);
    ASSERT_EQ(count, channels);
    EXPECT_EQ(video[2].channel, 2);
    // The streams are seeded differently, 25 against 10 here, so a call that ignored its stream
    // number would fail on the second round.
    EXPECT_EQ(video[2].frame_rate, stream == 0 ? 25 : 10);
    EXPECT_EQ(video[2].bit_rate, stream == 0 ? 512 : 128);
    EXPECT_EQ(video[2].resolution, stream == 0 ? 1 : 0);
    KeepSeed(video[0]);
    EXPECT_EQ(Images(std::vector<VideoAttr>(video.begin(), video.end()), static_cast<std::size_t>(count)),
              held);
    ASSERT_EQ(WriteVideo(handle_, stream, video, count), 0);
    EXPECT_EQ(Held("QZ_ZOPT_MEDIA_GetVideoAttr", std::to_string(stream)), held);
  }

  DeviceInfo info;
  ASSERT_EQ(Read(handle_, &info), 0);
  const Bytes netdev_held = Held("QZ_ZOPT_NET_Network_GetNetdevAttr", "DVRSIM");
  NetdevAttr netdev;
  // The name comes from the device information just read; it is "DVRSIM", the key under which the
  // simulator keeps these attributes.
  ASSERT_EQ(ReadNetdev(handle_, info.name, &netdev), 0);
  EXPECT_EQ(netdev.ip, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  EXPECT_EQ(netdev.mask, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
  KeepSeed(netdev);
  EXPECT_EQ(Image(netdev), netdev_held);
  ASSERT_EQ(WriteNetdev(handle_, info.name, netdev), 0);
  EXPECT_EQ(Held("QZ_ZOPT_NET_Network_GetNetdevAttr", "DVRSIM"), netdev_held);

  // The live-view rights come for the users a request names.
  UserList users;
  ASSERT_EQ(Read(handle_, &users), 0);
  const Bytes preview_held = Held("QZ_ZOPT_SYS_GetUserPrewPri");
  PreviewRights request, preview;
  // Only the names are filled in; the answer goes to a separate record, so nothing of the request
  // can be mistaken for what the device sent.
  request.names = users.names;
  ASSERT_EQ(ReadPreviewRights(handle_, request, &preview), 0);
  KeepSeed(preview);
  EXPECT_EQ(Image(preview), preview_held);
  ASSERT_EQ(WritePreviewRights(handle_, preview), 0);
  EXPECT_EQ(Held("QZ_ZOPT_SYS_GetUserPrewPri"), preview_held);
  const Bytes users_held = Held("QZ_ZOPT_SYS_USERMNG_GetUserList");
  // The table in the first test only reads the user list; this is where it is written back
  // unchanged.
  ASSERT_EQ(WriteUsers(handle_, users), 0);
  EXPECT_EQ(Held("QZ_ZOPT_SYS_USERMNG_GetUserList"), users_held);

  std::uint16_t web = 0, media = 0;
  // The two ports are read as plain numbers and compared by value, with no stored bytes and no
  // writing back.
  ASSERT_EQ(ReadWebPort(handle_, &web), 0);
  ASSERT_EQ(ReadMediaPort(handle_, &media), 0);
  EXPECT_EQ(web, 80);
  EXPECT_EQ(media, sim_.port());
}

// Adds a user, finds it in the list the device returns, deletes it by its slot and reads the list
// again. Each step is judged by what the device then reports, not only by the result of the
// request.
TEST_F(DvrRecords, UserRequestsCarryTheirFields) {
  AddUser add;
  add.name.Assign("visitor");
  add.password.Assign("1234");
  KeepSeed(add);
  // Unlike the other calls here, where 0 is success, this result must be above 2, so 0, 1 and 2
  // all fail.
  EXPECT_GT(AddUserTo(handle_, add), 2);
  UserList users;
  ASSERT_EQ(Read(handle_, &users), 0);
  // Stays -1 when the name is not found.
  int slot = -1;
  for (int s = 0; s < kUserSlots; ++s)
    if (users.names[static_cast<std::size_t>(s)].View() == "visitor") slot = s;
  // Rejects both -1, which must not reach the shift below, and slot 0, where the seeded list has
  // "Admin".
  ASSERT_GT(slot, 0);
  EXPECT_EQ(users.passwords[static_cast<std::size_t>(slot)].View(), "1234");

  DelUser del;
  // The request carries the whole list as just read, together with a mask that picks the users to
  // delete.
  del.table = users;
  // One bit for each slot: a user in slot 3 gives 1u << 3, which is 8, and leaves the others
  // unselected.
  del.slot_mask = 1u << slot;
  KeepSeed(del);
  ASSERT_EQ(DeleteUsers(handle_, del), 0);
  ASSERT_EQ(Read(handle_, &users), 0);
  for (const auto& name : users.names) EXPECT_NE(name.View(), "visitor");
}

// The simulator stops while the handle stays open, so the read gets no answer. The result must be
// non-zero and count as a transport failure, and the caller's record must keep what it held.
TEST_F(DvrRecords, AFailedReadLeavesTheRecordAndCountsAsNoAnswer) {
  FtpAttr ftp;
  // A value other than the seeded 21, so both a record filled by the read and one cleared by it
  // would be noticed.
  ftp.port = 2121;
  // TearDown() still closes the handle and calls Stop() a second time after this.
  sim_.Stop();
  const int result = Read(handle_, &ftp);
  EXPECT_NE(result, 0);
  EXPECT_TRUE(IsTransportFailure(result));
  EXPECT_EQ(ftp.port, 2121);
}

}  // namespace
}  // namespace palomer::devices::records

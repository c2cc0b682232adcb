// Numbered configuration records, PTZ, Wi-Fi scan and the log calls
// against the camera simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera_fixture.h"
#include "record_store.h"

namespace palomer::test {
namespace {

using ConfigCommandsTest = CameraTest;

// Fills a record so that byte i is seed + 13 * i modulo 256, then puts its size in the first four
// bytes, low byte first. With seed 1, byte 4 is 53. size must be at least 4.
std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> r(size);
  for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<uint8_t>(seed + i * 13);
  const auto w = Words({static_cast<uint32_t>(size)});
  std::copy(w.begin(), w.end(), r.begin());
  return r;
}

TEST_F(ConfigCommandsTest, EveryRecordRoundTripsWithItsSize) {
  JW_NET_LOGIN login = LogIn();
  uint8_t seed = 1;
  for (const auto& spec : ipcsim::RecordSpecs()) {
    SCOPED_TRACE(testing::Message() << std::hex << spec.get_code);
    if (spec.get_code == JW_NET_GET_USER_CFG) continue;  // per account, below
    std::vector<uint8_t> expect;
    if (spec.set_code != 0) {
      // The seed moves on with each settable record, so a reply taken from the wrong record would
      // differ.
      expect = Pattern(spec.size, seed++);
      // Records of one channel name channel 0 (and stream kind 0).
      const auto field = ipcsim::ChannelFieldOf(spec.get_code);
      // Works out how many bytes after the size word name a channel: none, one, four, or eight for
      // the stream record, which also names its kind. They are cleared because the pattern would
      // name a channel the camera does not have, such as 53 for seed 1.
      const std::size_t numbers = field == ipcsim::ChannelField::kNone ? 0
                                  : field == ipcsim::ChannelField::kByte ? 1
                                  : spec.get_code == ipcsim::kStreamGetCode ? 8 : 4;
      std::fill(expect.begin() + 4, expect.begin() + 4 + static_cast<std::ptrdiff_t>(numbers), 0);
      EXPECT_EQ(JW_NET_SetServerConfig(login, spec.set_code, expect.data(), spec.size), 0);
      EXPECT_EQ(CommandsWith(spec.set_code).back().request.payload, expect);
    } else {
      // Without a set code there is nothing to write first, so the expected bytes are those the
      // simulator holds.
      expect = *sim_.Record(spec.get_code);
    }
    std::vector<uint8_t> record(spec.size, 0);
    // The get sends this buffer as its payload, so it too starts with the size; the zeros after it
    // select channel 0.
    const auto w = Words({spec.size});
    std::copy(w.begin(), w.end(), record.begin());
    unsigned int size = spec.size;
    EXPECT_EQ(JW_NET_GetServerConfig(login, spec.get_code, record.data(), &size), 0);
    EXPECT_EQ(size, spec.size);
    EXPECT_EQ(record, expect);
  }
}

TEST_F(ConfigCommandsTest, UserAccountsByIndexAndSizeClamping) {
  JW_NET_LOGIN login = LogIn();
  std::vector<uint8_t> account(JW_NET_USER_CFG_SIZE, 0);
  // The second word is the account index. The same head goes into the get's buffer, which tells
  // the camera to return account 5.
  const auto head = Words({JW_NET_USER_CFG_SIZE, 5});
  std::copy(head.begin(), head.end(), account.begin());
  std::memcpy(account.data() + 8, "guest", 5);
  std::memcpy(account.data() + 40, "pw5", 3);
  ASSERT_EQ(JW_NET_SetServerConfig(login, JW_NET_SET_USER_CFG, account.data(), JW_NET_USER_CFG_SIZE), 0);

  struct Case {
    unsigned size;
    unsigned copied;
  };
  // The copied length is the smaller of the caller's size and the 164-byte record: 300 gives 164,
  // 151 gives 151. Eight is the least that still carries both the size and index words to the
  // camera.
  for (const Case c : {Case{164, 164}, Case{151, 151}, Case{8, 8}, Case{300, 164}}) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> record(400, 0xEE);
    std::copy(head.begin(), head.end(), record.begin());
    unsigned int size = c.size;
    EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_USER_CFG, record.data(), &size), 0);
    EXPECT_EQ(size, c.copied);
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + c.copied),
              std::vector<uint8_t>(account.begin(), account.begin() + c.copied));
    EXPECT_EQ(record[c.copied], 0xEE);  // nothing beyond what the reply held
  }
}

TEST_F(ConfigCommandsTest, SizeZeroSendsTheHeaderAloneAndCopiesNothing) {
  JW_NET_LOGIN login = LogIn();
  unsigned char record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned int size = 0;
  EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, record, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(record[0], 1);
  const auto get = CommandsWith(JW_NET_GET_DEVICE_INFO).back().request;
  EXPECT_EQ(get.total, 88u);
  EXPECT_TRUE(get.payload.empty());
  // With size 0 even a null record is accepted, as there is nothing to send or copy;
  // ArgumentsAreChecked shows null with size 4 refused.
  size = 0;
  EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, nullptr, &size), 0);
}

TEST_F(ConfigCommandsTest, DeviceInformationCarriesKindAndChannels) {
  for (const bool nvr : {false, true}) {
    SCOPED_TRACE(nvr ? "NVR" : "camera");
    ipcsim::Options options;
    options.nvr = nvr;
    options.channels = nvr ? 8 : 1;
    // Each round needs its own options, so it runs its own simulator beside sim_. The login is
    // local too: TearDown does not know it, and it is logged out here while that simulator is
    // still alive.
    ipcsim::IpcSim sim(options);
    ASSERT_TRUE(sim.Start());
    JW_NET_LOGIN login = nullptr;
    ASSERT_EQ(JW_NET_Login(&login, "admin", "admin", "127.0.0.1", sim.port(), 0, 2, 0, 0, 1000, nullptr,
                           login_reply_, nullptr),
              0);
    unsigned char info[JW_NET_DEVICE_INFO_SIZE] = {};
    unsigned int size = sizeof info;
    ASSERT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, info, &size), 0);
    ASSERT_EQ(size, 372u);
    const std::vector<uint8_t> bytes(info, info + sizeof info);
    EXPECT_EQ(Le32(bytes, JW_NET_DEVICE_INFO_CHANNELS_OFFSET), nvr ? 8u : 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(info + 36), nvr ? "370671625" : "370671620");
    EXPECT_EQ(JW_NET_Logout(login), 0);
  }
}

TEST_F(ConfigCommandsTest, RefusedSetsAndGets) {
  JW_NET_LOGIN login = LogIn();
  std::vector<uint8_t> too_long(JW_NET_COLOR_CFG_SIZE + 1, 0);
  EXPECT_EQ(JW_NET_SetServerConfig(login, JW_NET_SET_COLOR_CFG, too_long.data(), too_long.size()),
            JW_NET_ERR_COMMAND);
  unsigned char record[4] = {9, 9, 9, 9};
  unsigned int size = 4;
  EXPECT_EQ(JW_NET_GetServerConfig(login, 0x1000002A, record, &size), JW_NET_ERR_COMMAND);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(record[0], 9);
  // A command without data goes out as the bare 88-byte header.
  EXPECT_EQ(JW_NET_SetServerConfig(login, JW_NET_SET_REBOOT, nullptr, 0), 0);
  EXPECT_EQ(CommandsWith(JW_NET_SET_REBOOT).back().request.total, 88u);
}

TEST_F(ConfigCommandsTest, ArgumentsAreChecked) {
  JW_NET_LOGIN login = LogIn();
  unsigned int size = 4;
  unsigned char record[4] = {};
  // A bad login gives JW_NET_ERR_FAILED, while a null pointer beside a good login gives
  // JW_NET_ERR_ARGUMENT.
  EXPECT_EQ(JW_NET_GetServerConfig(nullptr, JW_NET_GET_DEVICE_INFO, record, &size), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, record, nullptr), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, nullptr, &size), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_SetServerConfig(nullptr, JW_NET_SET_TIME_CFG, record, 4), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_SetServerConfig(login, JW_NET_SET_TIME_CFG, nullptr, 4), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_PTZControl(nullptr, 0, 4099, 1), JW_NET_ERR_FAILED);
  JW_NET_WIFI_LIST_S list;
  EXPECT_EQ(JW_NET_ScanWifi(nullptr, &list), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_ScanWifi(login, nullptr), JW_NET_ERR_ARGUMENT);
  JW_NET_LOG_REQ_S log_request{};
  EXPECT_EQ(JW_NET_DownLoadLog(nullptr, log_request, record), JW_NET_ERR_FAILED);
  EXPECT_EQ(JW_NET_DownLoadLog(login, log_request, nullptr), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_ClearLog(nullptr, 1, 2), JW_NET_ERR_FAILED);
  // The address of a local variable was never handed out as a login, so the library has to refuse
  // it without treating it as one of its own.
  int not_a_login = 0;
  EXPECT_EQ(JW_NET_GetServerConfig(&not_a_login, JW_NET_GET_DEVICE_INFO, record, &size), JW_NET_ERR_FAILED);
}

TEST_F(ConfigCommandsTest, PtzCommandIsByteExact) {
  JW_NET_LOGIN login = LogIn();
  EXPECT_EQ(JW_NET_PTZControl(login, 2, 4099, 40), 0);
  const auto ptz = CommandsWith(4099);
  ASSERT_EQ(ptz.size(), 1u);
  // The payload is its own size, 16, then the channel and the value twice. The command number 4099
  // travels as the header's code. A value of -1 goes out as 0xFFFFFFFF.
  EXPECT_EQ(ptz[0].request.payload, Words({16, 2, 40, 40}));
  EXPECT_EQ(ptz[0].request.total, 88u + 16);
  ipcsim::Script refuse;
  refuse.result = 3;
  sim_.SetScript(4100, refuse);
  EXPECT_EQ(JW_NET_PTZControl(login, 0, 4100, -1), JW_NET_ERR_COMMAND);
  EXPECT_EQ(CommandsWith(4100)[0].request.payload, Words({16, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(ConfigCommandsTest, WifiScanCountsAreKeptToWhatArrived) {
  JW_NET_LOGIN login = LogIn();
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    int count;
  };
  std::vector<uint8_t> three = Words({3});
  for (int i = 0; i < 3 * 40; ++i) three.push_back(static_cast<uint8_t>(i));
  // The count claims 1000000, but 12 payload bytes less the 4 of the count leave 8, and 8 is the
  // count returned. The limit is the number of bytes that arrived, not the number of whole 40-byte
  // records.
  std::vector<uint8_t> lying = Words({1000000, 1, 2});
  const Case cases[] = {
      {"three records", three, 3},
      {"a count larger than the reply", lying, 8},
      {"a negative count", Words({0x80000000u, 1}), 0},
      {"no count at all", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.SetWifiScan(c.payload);
    // The start values are wrong on purpose: the call must replace both, and records must be
    // non-null even when nothing arrived.
    JW_NET_WIFI_LIST_S list{-5, nullptr};
    ASSERT_EQ(JW_NET_ScanWifi(login, &list), 0);
    EXPECT_EQ(list.count, c.count);
    ASSERT_NE(list.records, nullptr);
    if (c.payload.size() > 4) {
      EXPECT_EQ(std::vector<uint8_t>(list.records, list.records + c.payload.size() - 4),
                std::vector<uint8_t>(c.payload.begin() + 4, c.payload.end()));
    }
  }
  const auto scans = CommandsWith(JW_NET_CMD_WIFI_SCAN);
  ASSERT_FALSE(scans.empty());
  EXPECT_EQ(scans[0].request.total, 88u);
}

TEST_F(ConfigCommandsTest, LogDownloadAndClearAreByteExact) {
  JW_NET_LOGIN login = LogIn();
  // With the 88-byte header, 4007 bytes make a total of 4095, the largest reply the library
  // accepts.
  std::vector<uint8_t> log(4007);
  for (std::size_t i = 0; i < log.size(); ++i) log[i] = static_cast<uint8_t>('a' + i % 26);
  sim_.SetLog(log);
  JW_NET_LOG_REQ_S request;
  for (int i = 0; i < 36; ++i) request.bytes[i] = static_cast<uint8_t>(100 + i);
  // The spare bytes and the 0xCC fill show a write past the log: byte 4007 must still be 0xCC.
  std::vector<uint8_t> reply(JW_NET_LOG_REPLY_MAX + 16, 0xCC);
  EXPECT_EQ(JW_NET_DownLoadLog(login, request, reply.data()), 0);
  EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 4007), log);
  EXPECT_EQ(reply[4007], 0xCC);
  EXPECT_EQ(CommandsWith(JW_NET_CMD_LOG_DOWNLOAD)[0].request.payload,
            std::vector<uint8_t>(request.bytes, request.bytes + 36));

  EXPECT_EQ(JW_NET_ClearLog(login, 7, -2), 0);
  EXPECT_EQ(CommandsWith(JW_NET_CMD_LOG_CLEAR)[0].request.payload, Words({7, 0xFFFFFFFE}));
  std::fill(reply.begin(), reply.end(), 0xCC);
  EXPECT_EQ(JW_NET_DownLoadLog(login, request, reply.data()), 0);
  EXPECT_EQ(reply[0], 0xCC);  // the log is empty now: nothing copied
}

}  // namespace
}  // namespace palomer::test

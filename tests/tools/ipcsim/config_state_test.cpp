// The camera simulator's configuration state through the camera library's
// exports: records per channel and stream kind, the stream batch, accounts
// by index, refusals beyond the channel count, scripts for one channel or
// for the n-th command, and the command log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ipc_sim.h"
#include "jw_net.h"
#include "record_store.h"
#include "support/fixtures.h"

namespace {

using ipcsim::ChannelField;

class ConfigStateTest : public ::testing::Test {
 protected:
  static constexpr int kChannels = 4;
  void SetUp() override {
    ipcsim::Options o;
    o.nvr = true;
    o.channels = kChannels;
    sim_ = std::make_unique<ipcsim::IpcSim>(o);
    ASSERT_TRUE(sim_->Start());
    JW_NET_Init();
    unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
    ASSERT_EQ(JW_NET_Login(&login_, "admin", "admin", "127.0.0.1", sim_->port(), JW_NET_MODE_DIRECT, 2, 0, 0, 2000,
                           nullptr, reply, nullptr),
              0);
  }
  void TearDown() override {
    if (login_) JW_NET_Logout(login_);
    sim_->Stop();
  }

  // A request: size word, channel (byte or word) and stream kind.
  static std::vector<uint8_t> Request(const ipcsim::RecordSpec& spec, int channel, uint32_t kind = 0) {
    std::vector<uint8_t> r(spec.size, 0);
    PutU32(r, 0, spec.size);
    switch (ipcsim::ChannelFieldOf(spec.get_code)) {
      case ChannelField::kByte: r[4] = static_cast<uint8_t>(channel); break;
      case ChannelField::kWord: PutU32(r, 4, static_cast<uint32_t>(channel)); break;
      default: break;
    }
    if (spec.get_code == ipcsim::kStreamGetCode) PutU32(r, 8, kind);
    return r;
  }
  static void PutU32(std::vector<uint8_t>& r, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  int Get(uint32_t code, std::vector<uint8_t>& record, unsigned size) {
    unsigned io = size;
    const int r = JW_NET_GetServerConfig(login_, code, record.data(), &io);
    if (r == 0) record.resize(io);
    return r;
  }

  std::unique_ptr<ipcsim::IpcSim> sim_;
  JW_NET_LOGIN login_ = nullptr;
};

TEST_F(ConfigStateTest, EverySettingsRecordIsKeptPerChannelAndStreamKind) {
  for (const auto& spec : ipcsim::RecordSpecs()) {
    if (spec.set_code == 0 || spec.get_code == ipcsim::kUserGetCode || spec.get_code == 0x1000001C) continue;
    SCOPED_TRACE(testing::Message() << std::hex << spec.get_code);
    const bool per_channel = ipcsim::ChannelFieldOf(spec.get_code) != ChannelField::kNone;
    const int channels = per_channel ? kChannels : 1;
    const uint32_t kinds = spec.get_code == ipcsim::kStreamGetCode ? ipcsim::kStreamKinds : 1;
    // Defaults differ by channel and kind and are nowhere zero past the numbers.
    auto first = Request(spec, 0);
    ASSERT_EQ(Get(spec.get_code, first, spec.size), 0);
    EXPECT_EQ(first.size(), spec.size);
    EXPECT_NE(first.back(), 0);
    // Write each (channel, kind) its own bytes, then read them all back.
    for (int ch = 0; ch < channels; ++ch)
      for (uint32_t kind = 0; kind < kinds; ++kind) {
        auto rec = Request(spec, ch, kind);
        for (std::size_t i = 12; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i + 40 * ch + 9 * kind);
        ASSERT_EQ(JW_NET_SetServerConfig(login_, spec.set_code, rec.data(), spec.size), 0) << ch << " " << kind;
      }
    for (int ch = 0; ch < channels; ++ch)
      for (uint32_t kind = 0; kind < kinds; ++kind) {
        auto expected = Request(spec, ch, kind);
        for (std::size_t i = 12; i < expected.size(); ++i)
          expected[i] = static_cast<uint8_t>(i + 40 * ch + 9 * kind);
        auto rec = Request(spec, ch, kind);
        ASSERT_EQ(Get(spec.get_code, rec, spec.size), 0);
        EXPECT_EQ(rec, expected) << ch << " " << kind;
        EXPECT_EQ(*sim_->Record(spec.get_code, ch, kind), expected);
      }
    if (!per_channel) continue;
    // A channel at the count is refused both ways, and changes nothing.
    auto beyond = Request(spec, kChannels);
    EXPECT_EQ(Get(spec.get_code, beyond, spec.size), -5);
    EXPECT_EQ(JW_NET_SetServerConfig(login_, spec.set_code, beyond.data(), spec.size), -5);
  }
}

TEST_F(ConfigStateTest, StreamBatchAnswersEveryEntryInOneReply) {
  const auto spec = *ipcsim::SpecForGet(ipcsim::kStreamGetCode);
  std::vector<uint8_t> batch;
  const std::pair<int, uint32_t> entries[] = {{0, 0}, {0, 1}, {3, 2}, {2, 0}};
  for (const auto& [ch, kind] : entries) {
    const auto r = Request(spec, ch, kind);
    batch.insert(batch.end(), r.begin(), r.end());
  }
  const auto before = sim_->Commands().size();
  ASSERT_EQ(Get(spec.get_code, batch, 4 * 56), 0);
  EXPECT_EQ(sim_->Commands().size(), before + 1);
  ASSERT_EQ(batch.size(), 4u * 56);
  for (std::size_t e = 0; e < 4; ++e) {
    const auto expected = *sim_->Record(spec.get_code, entries[e].first, entries[e].second);
    EXPECT_EQ(std::vector<uint8_t>(batch.begin() + 56 * e, batch.begin() + 56 * (e + 1)), expected) << e;
  }
  // One entry out of range refuses the whole batch.
  auto bad = batch;
  bad[56 * 2 + 4] = kChannels;
  EXPECT_EQ(Get(spec.get_code, bad, 4 * 56), -5);
}

TEST_F(ConfigStateTest, AccountsAreReadByIndexAlsoWithTheNameLastRead) {
  sim_->SetAccount(3, {"guest", "pw3", {}});
  const auto spec = *ipcsim::SpecForGet(ipcsim::kUserGetCode);
  for (int index : {0, 3, 5}) {
    SCOPED_TRACE(index);
    auto rec = Request(spec, 0);
    PutU32(rec, 4, static_cast<uint32_t>(index));
    ASSERT_EQ(Get(spec.get_code, rec, spec.size), 0);
    EXPECT_EQ(rec, sim_->UserRecord(index));
    // Again with the record as read: name and password in it.
    ASSERT_EQ(Get(spec.get_code, rec, spec.size), 0);
    EXPECT_EQ(rec, sim_->UserRecord(index));
  }
  auto rec = Request(spec, 0);
  PutU32(rec, 4, 8);
  EXPECT_EQ(Get(spec.get_code, rec, spec.size), -5);
  // The login still works after all this.
  JW_NET_LOGIN again = nullptr;
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  EXPECT_EQ(JW_NET_Login(&again, "guest", "pw3", "127.0.0.1", sim_->port(), JW_NET_MODE_DIRECT, 2, 0, 0, 2000, nullptr,
                         reply, nullptr),
            0);
  if (again) JW_NET_Logout(again);
}

TEST_F(ConfigStateTest, ScriptsForOneChannelAndForTheNthCommand) {
  const auto spec = *ipcsim::SpecForGet(0x10000018);  // motion, one byte of channel
  ipcsim::Script fail;
  fail.result = 1;
  fail.channel = 2;
  sim_->SetScript(spec.get_code, fail);
  for (int ch = 0; ch < kChannels; ++ch) {
    auto rec = Request(spec, ch);
    EXPECT_EQ(Get(spec.get_code, rec, spec.size), ch == 2 ? -5 : 0) << ch;
  }
  // The third command of the code fails once.
  ipcsim::Script third;
  third.result = 1;
  third.nth = 3;
  sim_->SetScript(spec.get_code, third);
  std::vector<int> results;
  for (int i = 0; i < 5; ++i) {
    auto rec = Request(spec, 0);
    results.push_back(Get(spec.get_code, rec, spec.size));
  }
  EXPECT_EQ(results, (std::vector<int>{0, 0, -5, 0, 0}));
}

TEST_F(ConfigStateTest, TheLogFileHoldsEveryCommandWithPasswordsMasked) {
  const std::string path = palomer::test::ScratchDir("ipcsim_log") + "/commands.log";
  std::remove(path.c_str());
  ASSERT_TRUE(sim_->SetLogFile(path));
  const auto spec = *ipcsim::SpecForGet(ipcsim::kUserGetCode);
  auto rec = Request(spec, 0);
  std::memcpy(rec.data() + 8, "admin", 5);
  std::memcpy(rec.data() + 40, "secret", 6);
  PutU32(rec, 4, 1);
  EXPECT_EQ(JW_NET_SetServerConfig(login_, 293, rec.data(), spec.size), 0);
  EXPECT_EQ(JW_NET_SetServerConfig(login_, 257, nullptr, 0), 0);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("code=0x00000125 result=0 payload=A4000000010000006164"), std::string::npos) << text;
  EXPECT_NE(text.find("code=0x00000101 result=0 payload=\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("736563726574"), std::string::npos);  // "secret" in hex
  EXPECT_NE(text.find(std::string(64, '*')), std::string::npos);
}

}  // namespace

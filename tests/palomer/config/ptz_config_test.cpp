// The DVR PTZ page against the DVR simulator: what it shows per channel,
// edits kept across channel switches, Apply with the device's own bytes
// carried, Restore on the channels the device has, Copy through the picker,
// the channel count clamped to 16, and what a failed read or write leaves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/dvr/dlg_ptz_config.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/le_bytes.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::test {
namespace {

using config::CDlgPTZConfig;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPtz = "QZ_ZOPT_DEV_GetPtzAttr";
constexpr std::size_t kEntry = 48;
const std::vector<std::string> kApplyCalls = {"QZ_ZOPT_DEV_SetPtzAttr", "QZ_ZOPT_DEV_SaveFlash"};

class PtzConfigTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgPTZConfig> Make(CDevice* session) {
    auto page = std::make_unique<CDlgPTZConfig>(config::PageContext{&op_, &worker_});
    page->resize(760, 460);
    page->SetSession(session);
    page->show();
    return page;
  }
  static void Pick(CDlgPTZConfig& page, int id, int position) {
    QComboBox* list = page.List(id);
    list->setCurrentIndex(position);
    emit list->activated(position);
  }
  static QString Shown(CDlgPTZConfig& page, int id) { return page.List(id)->currentText(); }
  void Apply(CDlgPTZConfig& page, DvrUnderTest& dvr) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    ClickButton(page.SaveButton());
  }
  static Bytes EntryBytes(const CDlgPTZConfig& page, int channel) {
    const auto e = devices::records::Encoded(page.EntryOf(channel));
    return Bytes(e.begin(), e.end());
  }
  static Bytes StoredEntry(const Bytes& stored, int channel) {
    const auto at = static_cast<long>(static_cast<std::size_t>(channel) * kEntry);
    return Bytes(stored.begin() + at, stored.begin() + at + static_cast<long>(kEntry));
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

// The seed's channel 1: Pelco-D, 1200 baud, 7 data bits, 1 stop bit, even
// parity, address 1. Edits stay with their channel; Apply sends every
// channel with the bytes the page does not show as the device sent them.
TEST_F(PtzConfigTest, EditSwitchApplyChangesExactlyTheEditedBytes) {
  DvrUnderTest dvr;
  const Bytes seeded = StoredRecord(dvr, kPtz);
  ASSERT_EQ(seeded.size(), 4 * kEntry);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  QComboBox* channel = page->List(CDlgPTZConfig::kIdChannel);
  ASSERT_EQ(channel->count(), 4);
  EXPECT_EQ(channel->itemText(3), "IDS_CHANNEL4");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdProtocol), "IDS_STRPELCOD");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdBaud), "1200");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdDataBits), "7");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdStopBits), "1");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdParity), "IDS_STREVEN");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdAddress), "1");
  EXPECT_EQ(page->List(CDlgPTZConfig::kIdAddress)->count(), 255);
  CLabel* caption = page->findChild<CLabel*>("934");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "IDS_STRPROTOCOL");
  EXPECT_EQ(caption->FontName(), "IDS_FONTMSSHELLDLG");
  EXPECT_EQ(caption->FontHeight(), -15);
  const int row_x = 3 * (760 / 5 + 2);
  EXPECT_EQ(page->SaveButton()->geometry(), QRect(row_x + 94, 460 - 58, 90, 30));
  EXPECT_EQ(page->CopyButton()->geometry(), QRect(row_x - 200, 460 - 58, 153, 23));

  // Channel 2: Pelco-P at address 2; address 255 is the last item.
  Pick(*page, CDlgPTZConfig::kIdChannel, 1);
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdProtocol), "IDS_STRPELCOP");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdAddress), "2");
  Pick(*page, CDlgPTZConfig::kIdProtocol, 0);
  Pick(*page, CDlgPTZConfig::kIdAddress, 254);
  Pick(*page, CDlgPTZConfig::kIdParity, 4);
  Pick(*page, CDlgPTZConfig::kIdChannel, 0);
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdAddress), "1");
  Pick(*page, CDlgPTZConfig::kIdChannel, 1);
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdAddress), "255");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdParity), "IDS_STRSPACE");

  Apply(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), kApplyCalls);
  Bytes want = seeded;
  le::PutS32(want.data() + kEntry + 4, 0);
  want[kEntry + 11] = 4;
  want[kEntry + 12] = 255;
  EXPECT_EQ(StoredRecord(dvr, kPtz), want);

  // Another page reads back what was written.
  auto again = Make(dvr.session);
  ASSERT_EQ(again->LoadParams(), 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(EntryBytes(*again, c), StoredEntry(want, c)) << c;
}

// Restore on a 4-channel device: entries 0..3 take Pelco-D, 9600, 8, 1, odd,
// address 1 with their own index and bytes; nothing goes until Apply.
TEST_F(PtzConfigTest, RestoreDefaultsOnTheDevicesChannels) {
  DvrUnderTest dvr;
  const Bytes seeded = StoredRecord(dvr, kPtz);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->RestoreButton());
  EXPECT_TRUE(RpcMethods(dvr).empty());
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdParity), "IDS_STROdd");
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdBaud), "9600");
  Bytes want = seeded;
  for (std::size_t c = 0; c < 4; ++c) {
    std::uint8_t* e = want.data() + c * kEntry;
    le::PutS32(e + 4, 0);
    e[8] = 3;
    e[9] = 0;
    e[10] = 0;
    e[11] = 1;
    e[12] = 1;
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(EntryBytes(*page, c), StoredEntry(want, c)) << c;
  EXPECT_EQ(EntryBytes(*page, 4), Bytes(kEntry, 0));
  Apply(*page, dvr);
  EXPECT_EQ(StoredRecord(dvr, kPtz), want);
}

// Copying channel 2 to channels 1 and 4 gives entries 0 and 3 the bytes of
// entry 1 with their own indexes; only Apply sends them.
TEST_F(PtzConfigTest, CopyThroughThePicker) {
  DvrUnderTest dvr;
  const Bytes seeded = StoredRecord(dvr, kPtz);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Pick(*page, CDlgPTZConfig::kIdChannel, 1);
  OnModal([](QWidget* w) { return dynamic_cast<config::CDlgCopyChannelTo*>(w) != nullptr; },
          [](QWidget* w) {
            auto* picker = static_cast<config::CDlgCopyChannelTo*>(w);
            picker->ChannelBox(0)->click();
            picker->ChannelBox(3)->click();
            picker->Button(config::CDlgCopyChannelTo::kIdApply)->click();
          });
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->CopyButton());
  EXPECT_EQ(page->Picker().SourceChannel(), 1);
  EXPECT_EQ(page->Picker().ChannelCount(), 4);
  for (const std::string& m : RpcMethods(dvr)) EXPECT_EQ(m.find("_Set"), std::string::npos) << m;
  Bytes want = seeded;
  for (std::size_t c : {0u, 3u}) {
    std::copy(seeded.begin() + kEntry, seeded.begin() + 2 * kEntry, want.begin() + static_cast<long>(c * kEntry));
    le::PutS32(want.data() + c * kEntry, static_cast<std::int32_t>(c));
  }
  for (int c = 0; c < 4; ++c) EXPECT_EQ(EntryBytes(*page, c), StoredEntry(want, c)) << c;
  Apply(*page, dvr);
  EXPECT_EQ(StoredRecord(dvr, kPtz), want);
}

// A device reporting 20 channels is shown with 16, and 16 entries are read
// and written.
TEST_F(PtzConfigTest, ChannelCountClampedToSixteen) {
  DvrUnderTest dvr(10, 20);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->ChannelCount(), 16);
  EXPECT_EQ(page->List(CDlgPTZConfig::kIdChannel)->count(), 16);
  Pick(*page, CDlgPTZConfig::kIdChannel, 15);
  EXPECT_EQ(Shown(*page, CDlgPTZConfig::kIdAddress), "16");
  Apply(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  const auto stored = dvr.sim->mctp().Stored(kPtz);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->count, 16);
}

TEST_F(PtzConfigTest, FailuresAndReadOnlyDevices) {
  DvrUnderTest dvr;
  const Bytes seeded = StoredRecord(dvr, kPtz);
  {
    // A failed capability read keeps 16 channels; the device's 4 entries
    // then do not fit, the lists stay, and nothing can be applied.
    auto page = Make(dvr.session);
    dvr.sim->mctp().PushScript({.status = 500});
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GETDEVCAPS"});
    EXPECT_EQ(page->ChannelCount(), 16);
    Apply(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
    EXPECT_TRUE(RpcMethods(dvr).empty());
  }
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  // A refresh that fails shows one box with the prefix; one that succeeds
  // shows none.
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({.return_code = "-1"});
  ClickButton(page->RefreshButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"PTZ Cfg:IDS_MSGREFRESHFAILED"});
  messages_.seen.clear();
  ClickButton(page->RefreshButton());
  EXPECT_TRUE(messages_.seen.empty());

  // A write or store that fails says so and ends the series.
  for (std::size_t failing : {0u, 1u}) {
    dvr.sim->mctp().ClearLogs();
    if (failing == 1) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript({.return_code = "-1"});
    Apply(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"});
    EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>(kApplyCalls.begin(), kApplyCalls.begin() + failing + 1));
  }

  // No entry for the shown channel: said on a device refresh.
  Bytes odd = seeded;
  le::PutS32(odd.data(), 7);
  dvr.sim->mctp().Store(kPtz, "", {odd, 4});
  messages_.seen.clear();
  ClickButton(page->RefreshButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"PTZ Cfg:IDS_INVALIDCHANNEL"});

  // Without the capability bit of value 8: no Apply and no Restore, the
  // rest works.
  DvrUnderTest reader(9, 4, [](dvrsim::DvrSimConfig& c) { c.capability = 0x17; });
  auto read_only = Make(reader.session);
  ASSERT_EQ(read_only->LoadParams(), 0);
  EXPECT_FALSE(read_only->SaveButton()->isVisible());
  EXPECT_FALSE(read_only->RestoreButton()->isVisible());
  EXPECT_TRUE(read_only->RefreshButton()->isVisible());
  EXPECT_TRUE(read_only->CopyButton()->isVisible());
  Pick(*read_only, CDlgPTZConfig::kIdChannel, 2);
  EXPECT_EQ(Shown(*read_only, CDlgPTZConfig::kIdAddress), "3");
  auto none = Make(nullptr);
  EXPECT_EQ(none->LoadParams(), -1);
  EXPECT_EQ(none->ShowChannel(true), -1);
}

}  // namespace
}  // namespace palomer::test

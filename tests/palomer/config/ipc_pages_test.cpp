// The device information, maintenance and disk pages of cameras and NVRs
// against the camera simulator.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>

#include "config/ipc_nvr/device_info_page.h"
#include "config/ipc_nvr/disk_info_page.h"
#include "config/ipc_nvr/maintenance_page.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "ipc_page_test_base.h"
#include "devices/camera_session.h"
#include "ui/label.h"

namespace palomer::test {
namespace {

using config::DeviceInfoPage;

void PutText(std::vector<std::uint8_t>& rec, std::size_t at, const std::string& text) {
  std::memcpy(rec.data() + at, text.data(), text.size());
}

using IpcPagesTest = IpcPageTest;

// A device information record with every text field set; the model name
// carries "JW_" at its start and inside, the name is GBK.
std::vector<std::uint8_t> InfoRecord() {
  std::vector<std::uint8_t> rec(372, 0);
  rec[0] = 372 & 0xFF;
  rec[1] = 372 >> 8;
  PutText(rec, 4, "16778769");
  PutText(rec, 36, "370671620");
  PutText(rec, 72, "SN-42");
  PutText(rec, 104, "ID-7");
  PutText(rec, 136, "JW_IPC_JW_900");
  PutText(rec, 168, "\xB2\xE2\xCA\xD4");  // GBK for the two characters U+6D4B U+8BD5
  PutText(rec, 200, "HW2");
  PutText(rec, 232, "SW3");
  PutText(rec, 264, "2013-08-15 10:00:00");
  std::memset(rec.data() + 332, 'M', 36);  // a MAC text filling its field: read no further
  rec[368] = 1;
  return rec;
}

TEST_F(IpcPagesTest, CameraInformationShowsFieldsAndKeepsThemWhenARefreshFails) {
  CameraUnderTest camera({});
  camera.sim->PutRecord(0x10000001, InfoRecord());
  auto page = Make<config::CDlgIpcDeviceInfo>(camera);
  EXPECT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->Edit(DeviceInfoPage::kSerial)->text(), "SN-42");
  EXPECT_EQ(page->Edit(DeviceInfoPage::kModel)->text(), "IPC_900");
  EXPECT_EQ(page->Edit(DeviceInfoPage::kName)->text(), QString::fromUtf8("\xE6\xB5\x8B\xE8\xAF\x95"));
  EXPECT_EQ(page->Edit(DeviceInfoPage::kHardware)->text(), "HW2");
  EXPECT_EQ(page->Edit(DeviceInfoPage::kSoftware)->text(), "SW3");
  EXPECT_EQ(page->Edit(DeviceInfoPage::kStartTime)->text(), "2013-08-15 10:00:00");
  EXPECT_EQ(page->Edit(DeviceInfoPage::kMac)->text(), QString(36, 'M'));
  // The identifier row exists but stays hidden on the camera page.
  page->show();
  EXPECT_FALSE(page->Edit(DeviceInfoPage::kIdentifier)->isVisible());
  EXPECT_FALSE(page->Caption(DeviceInfoPage::kIdentifier)->isVisible());
  EXPECT_TRUE(page->Edit(DeviceInfoPage::kSerial)->isVisible());
  const auto gets = CommandsOf(camera, 0x10000001);
  ASSERT_FALSE(gets.empty());
  EXPECT_EQ(gets.back().request.payload.size(), 372u);
  EXPECT_EQ(gets.back().request.payload[0] | gets.back().request.payload[1] << 8, 372);
  EXPECT_TRUE(messages_.seen.empty());

  ipcsim::Script refuse;
  refuse.result = 1;
  camera.sim->SetScript(0x10000001, refuse);
  QTest::mouseClick(page->findChild<QPushButton*>("refresh"), Qt::LeftButton);
  QTest::mouseClick(page->findChild<QPushButton*>("refresh"), Qt::LeftButton);
  EXPECT_EQ(MessageTexts(messages_), (std::vector<QString>{"IDS_MSGREFRESHFAILED", "IDS_MSGREFRESHFAILED"}));
  EXPECT_EQ(page->Edit(DeviceInfoPage::kSerial)->text(), "SN-42");
}

TEST_F(IpcPagesTest, NvrInformationShowsTheIdentifierAndEmptiesSilentlyOnFailure) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  nvr.sim->PutRecord(0x10000001, InfoRecord());
  auto page = Make<config::CDlgDeviceInfoNVR>(nvr);
  page->show();
  EXPECT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->Edit(DeviceInfoPage::kIdentifier)->text(), "ID-7");
  EXPECT_TRUE(page->Edit(DeviceInfoPage::kIdentifier)->isVisible());
  EXPECT_EQ(page->Edit(DeviceInfoPage::kModel)->text(), "IPC_900");
  EXPECT_EQ(page->Edit(DeviceInfoPage::kName), nullptr);  // no name, start time or MAC here
  // The request is the cleared record with its size.
  std::vector<std::uint8_t> expected(372, 0);
  expected[0] = 372 & 0xFF;
  expected[1] = 372 >> 8;
  EXPECT_EQ(CommandsOf(nvr, 0x10000001).back().request.payload, expected);

  ipcsim::Script refuse;
  refuse.result = 1;
  nvr.sim->SetScript(0x10000001, refuse);
  page->Refresh();
  for (auto row : {DeviceInfoPage::kSerial, DeviceInfoPage::kIdentifier, DeviceInfoPage::kModel,
                   DeviceInfoPage::kHardware, DeviceInfoPage::kSoftware})
    EXPECT_TRUE(page->Edit(row)->text().isEmpty()) << row;
  EXPECT_TRUE(messages_.seen.empty());
  // Enter and Escape stop at this page.
  QTest::keyClick(page.get(), Qt::Key_Escape);
  EXPECT_TRUE(page->isVisible());
}

TEST_F(IpcPagesTest, MaintenanceAsksThenSendsOneBareCommand) {
  CameraUnderTest camera({});
  auto page = Make<config::CDlgIpcInit>(camera);
  const auto before = camera.sim->Commands().size();
  EXPECT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(camera.sim->Commands().size(), before);  // showing the page reads nothing

  struct Case {
    QPushButton* button;
    std::uint32_t code;
    int answer;
    std::optional<std::uint32_t> result;
    const char* message;  // after the question; null: none
  };
  const Case cases[] = {
      {page->RestartButton(), 257, palomer::ui::kIdNo, {}, nullptr},
      {page->RestartButton(), 257, palomer::ui::kIdYes, {}, "IDS_IPC_REBOOTSUCESS"},
      {page->DefaultsButton(), 259, palomer::ui::kIdYes, {}, "IDS_IPC_DEFAULTSUCESS"},
      {page->DefaultsButton(), 259, palomer::ui::kIdNo, {}, nullptr},
      {page->RestartButton(), 257, palomer::ui::kIdYes, 1u, "IDS_MSGSAVEFAILED"},
      {page->DefaultsButton(), 259, palomer::ui::kIdYes, 1u, "IDS_MSGSAVEFAILED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    messages_.seen.clear();
    messages_.answers = {c.answer};
    camera.sim->ClearScripts();
    if (c.result) {
      ipcsim::Script s;
      s.result = *c.result;
      camera.sim->SetScript(c.code, s);
    }
    const auto sent = CommandsOf(camera, c.code).size();
    QTest::mouseClick(c.button, Qt::LeftButton);
    ASSERT_GE(messages_.seen.size(), 1u);
    EXPECT_EQ(messages_.seen[0].buttons, palomer::ui::kMbYesNo);
    EXPECT_EQ(messages_.seen[0].caption, "IDS_CONFIRM");
    const auto now = CommandsOf(camera, c.code);
    if (!c.message) {
      EXPECT_EQ(now.size(), sent);
      EXPECT_EQ(messages_.seen.size(), 1u);
      continue;
    }
    ASSERT_EQ(now.size(), sent + 1);
    EXPECT_TRUE(now.back().request.payload.empty());
    ASSERT_EQ(messages_.seen.size(), 2u);
    EXPECT_EQ(messages_.seen[1].text, c.message);
  }
}

TEST_F(IpcPagesTest, DiskPageListsFourDisks) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  std::vector<std::uint8_t> rec(208, 0);
  rec[0] = 2, rec[1] = 1, rec[2] = 0, rec[3] = 3;
  auto put64 = [&](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) rec[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put64(12, 2000398934016ull);
  put64(76, 1073741824ull);
  put64(20, 5000000000ull);  // disk 2 is not formatted: no capacity shown
  nvr.sim->PutRecord(0x10000016, rec);
  auto page = Make<config::CDlgDiskManageNVR>(nvr);
  EXPECT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(CommandsOf(nvr, 0x10000016).back().request.payload, std::vector<std::uint8_t>(208, 0));

  auto rows = [&] {
    std::vector<std::vector<QString>> out;
    for (int i = 0; i < page->List()->topLevelItemCount(); ++i) {
      auto* item = page->List()->topLevelItem(i);
      out.push_back({item->text(1), item->text(2), item->text(3), item->text(4)});
    }
    return out;
  };
  const std::vector<std::vector<QString>> expected = {
      {"1", "IDS_STR_DISK_NORMAL", "1863G", "1G"},
      {"2", "IDS_STR_DISK_NOFORMAT", "", ""},
      {"3", "IDS_STR_DISK_NONE", "", ""},
      {"4", "IDS_STR_DISK_BAD", "", ""},
  };
  EXPECT_EQ(rows(), expected);
  QTest::mouseClick(page->RefreshButton(), Qt::LeftButton);
  EXPECT_EQ(rows(), expected);

  // Below 2^30 bytes: 0G; a failed read keeps the rows and says so once.
  put64(12, (1ull << 30) - 1);
  nvr.sim->PutRecord(0x10000016, rec);
  page->Refresh();
  EXPECT_EQ(rows()[0][2], "0G");
  ipcsim::Script refuse;
  refuse.result = 1;
  nvr.sim->SetScript(0x10000016, refuse);
  page->Refresh();
  EXPECT_EQ(rows()[0][2], "0G");
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(config::CDlgDiskManageNVR::CapacityText(0xFFFFFFFFull << 30), "4294967295G");
}

// A slow device holds the page's read on the worker: the window's thread
// goes on running its timers and takes no input until the read is back;
// then the click made meanwhile is taken.
TEST_F(IpcPagesTest, ASlowReplyKeepsTimersRunningAndHoldsClicksUntilItIsBack) {
  CameraUnderTest camera({});
  auto page = Make<config::CDlgIpcDeviceInfo>(camera);
  page->show();
  ASSERT_EQ(page->LoadParams(), 0);
  const auto gets = CommandsOf(camera, 0x10000001).size();
  ipcsim::Script slow;
  slow.delay_ms = 3000;
  slow.times = 1;
  camera.sim->SetScript(0x10000001, slow);

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticks += worker_.Busy() ? 1 : 0; });
  ticker.start(20);
  bool clicked_during_read = false;
  QTimer::singleShot(500, page.get(), [&] {
    clicked_during_read = worker_.Busy();
    QTest::mouseClick(page->findChild<QPushButton*>("refresh"), Qt::LeftButton);
  });
  page->Refresh();
  EXPECT_TRUE(clicked_during_read);
  EXPECT_GT(ticks, 0);  // the timer fired while the read was out
  // Only the read the test started reached the device while it was out.
  EXPECT_EQ(CommandsOf(camera, 0x10000001).size(), gets + 1);
  EXPECT_EQ(page->Edit(DeviceInfoPage::kSerial)->text(), "SIM0000001");
  // The Refresh clicked meanwhile reads once more.
  EXPECT_TRUE(WaitFor([&] { return CommandsOf(camera, 0x10000001).size() == gets + 2; }));
  EXPECT_TRUE(messages_.seen.empty());
}

}  // namespace
}  // namespace palomer::test

// The DVR device alarm page against the DVR simulator: the three events'
// buzzer and output choices, edits and Save, Restore defaults, and what a
// failed read or write leaves.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "config/dvr/dlg_device_alarm.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/le_bytes.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgDeviceAlarm;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kIn = "QZ_ZOPT_ALARM_GetAlarmInAttr";
constexpr const char* kOut = "QZ_ZOPT_ALARM_GetAlarmOutAttr";

class DeviceAlarmTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgDeviceAlarm> Make(CDevice* session) {
    auto page = std::make_unique<CDlgDeviceAlarm>(config::PageContext{&op_, &worker_});
    page->resize(640, 400);
    page->SetSession(session);
    page->show();
    return page;
  }
  static void Pick(CDlgDeviceAlarm& page, int id, int position) {
    QComboBox* list = page.List(id);
    list->setCurrentIndex(position);
    emit list->activated(position);
  }
  static QString Shown(CDlgDeviceAlarm& page, int id) { return page.List(id)->currentText(); }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(DeviceAlarmTest, EachEventShowsItsFields) {
  DvrUnderTest dvr;
  Bytes in = StoredRecord(dvr, kIn);
  in[17] = 0;  // channel 2 differs: channel 1 is what shows
  dvr.sim->mctp().Store(kIn, "", {in, 1});
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_TRUE(page->SaveButton()->isVisible());
  struct Case {
    int event;
    int entries;
    QString buzzer, output;
  };
  const Case cases[] = {{0, 2, "IDS_STROPEN", "IDS_STROPEN"},
                        {1, 8, "IDS_STRBUZZERRS5G", "IDS_STROUTRS10G"},
                        {2, 2, "IDS_STROPEN", "IDS_STROPEN"}};
  for (const Case& c : cases) {
    Pick(*page, CDlgDeviceAlarm::kIdEvent, c.event);
    EXPECT_EQ(page->List(CDlgDeviceAlarm::kIdBuzzer)->count(), c.entries) << c.event;
    EXPECT_EQ(page->List(CDlgDeviceAlarm::kIdOutput)->count(), c.entries) << c.event;
    EXPECT_EQ(Shown(*page, CDlgDeviceAlarm::kIdBuzzer), c.buzzer) << c.event;
    EXPECT_EQ(Shown(*page, CDlgDeviceAlarm::kIdOutput), c.output) << c.event;
  }
}

// Video loss for all channels at once, a disk-space threshold; Save sends
// both records with exactly these fields changed, then the flash store.
TEST_F(DeviceAlarmTest, EditSaveRoundTrip) {
  DvrUnderTest dvr;
  Bytes in = StoredRecord(dvr, kIn), out = StoredRecord(dvr, kOut);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Pick(*page, CDlgDeviceAlarm::kIdEvent, 2);
  Pick(*page, CDlgDeviceAlarm::kIdBuzzer, 1);
  Pick(*page, CDlgDeviceAlarm::kIdOutput, 0);
  Pick(*page, CDlgDeviceAlarm::kIdEvent, 1);
  Pick(*page, CDlgDeviceAlarm::kIdOutput, 5);
  EXPECT_EQ(Shown(*page, CDlgDeviceAlarm::kIdOutput), "IDS_STROUTRT5HOURS");
  std::fill(in.begin() + 16, in.begin() + 32, 1);
  std::fill(out.begin() + 32, out.begin() + 48, 0);
  le::PutS32(out.data() + 24, 5);
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_ALARM_SetAlarmInAttr", "QZ_ZOPT_ALARM_SetAlarmOutAttr",
                                                    "QZ_ZOPT_DEV_SaveFlash"}));
  EXPECT_EQ(StoredRecord(dvr, kIn), in);
  EXPECT_EQ(StoredRecord(dvr, kOut), out);

  // Restore defaults, then Save: all six fields at 1, the rest as read.
  ClickButton(page->RestoreButton());
  EXPECT_EQ(Shown(*page, CDlgDeviceAlarm::kIdOutput), "IDS_STROUTRS1G");
  ClickButton(page->SaveButton());
  in[48] = in[49] = 1;
  le::PutS32(out.data() + 20, 1);
  le::PutS32(out.data() + 24, 1);
  std::fill(out.begin() + 32, out.begin() + 48, 1);
  EXPECT_EQ(StoredRecord(dvr, kIn), in);
  EXPECT_EQ(StoredRecord(dvr, kOut), out);
}

// Each failing write names its place and nothing follows it.
TEST_F(DeviceAlarmTest, AFailedWriteStopsWithItsMessage) {
  struct Case {
    int fail_at;  // request of the save that fails
    QString message;
    std::size_t calls;
  };
  const Case cases[] = {{0, "IDS_MSGSAVEFAILED1", 1}, {1, "IDS_MSGSAVEFAILED2", 2}, {2, "IDS_MSGSAVEFAILED", 3}};
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  for (const Case& c : cases) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    for (int i = 0; i < c.fail_at; ++i) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript({.return_code = "6"});
    ClickButton(page->SaveButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message});
    EXPECT_EQ(RpcMethods(dvr).size(), c.calls);
  }
}

// A failed output read still shows the buzzer; a failed first read leaves
// nothing to send; without the write capability neither Save nor Restore.
TEST_F(DeviceAlarmTest, FailedReadsAndReadOnlyDevices) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Pick(*page, CDlgDeviceAlarm::kIdOutput, 0);
  Bytes in = StoredRecord(dvr, kIn);
  in[48] = 0;
  dvr.sim->mctp().Store(kIn, "", {in, 1});
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({.status = 500});
  ClickButton(page->RefreshButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"Device Alarm:IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(Shown(*page, CDlgDeviceAlarm::kIdBuzzer), "IDS_STRCLOSE");
  EXPECT_EQ(Shown(*page, CDlgDeviceAlarm::kIdOutput), "IDS_STRCLOSE");

  auto fresh = Make(dvr.session);
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({.return_code = "2"});
  ASSERT_EQ(fresh->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  messages_.seen.clear();
  ClickButton(fresh->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(dvr).empty());

  DvrUnderTest read_only(11, 4, [](dvrsim::DvrSimConfig& c) { c.capability = 0x17; });
  auto ro = Make(read_only.session);
  ASSERT_EQ(ro->LoadParams(), 0);
  EXPECT_FALSE(ro->SaveButton()->isVisible());
  EXPECT_FALSE(ro->RestoreButton()->isVisible());
}

}  // namespace
}  // namespace palomer::test

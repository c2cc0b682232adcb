// The DVR channel alarm page against the DVR simulator: what it shows of
// the device's motion, alarm-input and alarm-output records, the edits, the
// three shapes, Restore default, Copy, the motion area editor, and what a
// failed read or write leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "config/dvr/alarm_time_lists.h"
#include "config/dvr/dlg_channel_alarm.h"
#include "config/dvr/dlg_copy_channel_to.h"
#include "config/dvr/dlg_locale.h"
#include "config/dvr/select_static.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/le_bytes.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgChannelAlarm;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kMd = "QZ_ZOPT_ALARM_GetMDAttr";
constexpr const char* kIn = "QZ_ZOPT_ALARM_GetAlarmInAttr";
constexpr const char* kOut = "QZ_ZOPT_ALARM_GetAlarmOutAttr";

void SetInt(Bytes& b, std::size_t at, std::int32_t v) { le::PutS32(b.data() + at, v); }

class ChannelAlarmTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgChannelAlarm> Make(CDevice* session) {
    auto page = std::make_unique<CDlgChannelAlarm>(config::PageContext{&op_, &worker_});
    page->resize(760, 420);
    page->SetSession(session);
    page->show();
    return page;
  }
  static std::function<void(dvrsim::DvrSimConfig&)> Inputs(int inputs) {
    return [=](dvrsim::DvrSimConfig& c) { c.alarm_inputs = inputs; };
  }
  static void Pick(CDlgChannelAlarm& page, int id, int position) {
    QComboBox* list = page.List(id);
    list->setCurrentIndex(position);
    emit list->activated(position);
  }
  static std::vector<bool> Ticks(CDlgChannelAlarm& page) {
    std::vector<bool> out;
    for (int id : CDlgChannelAlarm::kLinkIds) out.push_back(page.LinkBox(id)->isChecked());
    return out;
  }
  QString Shown(CDlgChannelAlarm& page, int id) { return page.List(id)->currentText(); }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

// Four channels and two inputs: the motion event lists four channels, the IO
// event two inputs, and a current channel beyond the inputs falls back to
// the first input. What shows is the device's records.
TEST_F(ChannelAlarmTest, ShowsTheDevicesRecordsPerEvent) {
  DvrUnderTest dvr(10, 4, Inputs(2));
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->PageShape(), CDlgChannelAlarm::Shape::kFull);
  QComboBox* channel = page->List(CDlgChannelAlarm::kIdChannel);
  ASSERT_EQ(channel->count(), 4);
  EXPECT_EQ(channel->itemText(3), "IDS_CHANNEL4");
  EXPECT_EQ(page->List(CDlgChannelAlarm::kIdEvent)->count(), 2);
  // Channel 1 of the seed: on, sensitivity 2 (shown "3"), output and record.
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdEnable), "IDS_STROPEN");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdSensitivity), "3");
  EXPECT_EQ(Ticks(*page), (std::vector<bool>{true, true, false, false, false, false}));
  // Timings: output 30 s, buzzer 10 s, record delay 120 s, pre-record on.
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdOutputTime), "30");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdBuzzerDelay), "10");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdRecordDelay), "120");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdPreRecord), "IDS_STROPEN");
  EXPECT_TRUE(page->SaveButton()->isVisible());
  EXPECT_TRUE(page->RestoreButton()->isVisible());
  EXPECT_EQ(page->RestoreButton()->geometry(), QRect(3 * (760 / 5 + 2), 420 - 58, 90, 30));

  Pick(*page, CDlgChannelAlarm::kIdChannel, 3);
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdEnable), "IDS_STRCLOSE");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdSensitivity), "6");
  EXPECT_EQ(Ticks(*page), (std::vector<bool>{true, true, true, false, false, false}));

  Pick(*page, CDlgChannelAlarm::kIdEvent, 1);
  EXPECT_EQ(channel->count(), 2);
  EXPECT_EQ(channel->currentIndex(), 0);
  EXPECT_EQ(page->CurrentIndex(), 0);
  EXPECT_FALSE(page->List(CDlgChannelAlarm::kIdSensitivity)->isEnabled());
  EXPECT_FALSE(page->AreaButton()->isEnabled());
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdEnable), "IDS_STROFFENOPEN");
  EXPECT_EQ(Ticks(*page), (std::vector<bool>{true, true, false, false, true, false}));
  // Input 2 sends ESMS: its e-mail box is ticked and greyed.
  Pick(*page, CDlgChannelAlarm::kIdChannel, 1);
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdEnable), "IDS_STROFFENCLOSE");
  EXPECT_EQ(Ticks(*page), (std::vector<bool>{false, true, false, true, true, true}));
  EXPECT_FALSE(page->LinkBox(CDlgChannelAlarm::kIdLinkEmail)->isEnabled());
}

// Edits of a motion channel, an input and a timing; Save writes the three
// records with exactly these fields changed, in order, then the flash store.
TEST_F(ChannelAlarmTest, EditSaveReadRoundTrip) {
  DvrUnderTest dvr(10, 4, Inputs(2));
  Bytes md = StoredRecord(dvr, kMd), in = StoredRecord(dvr, kIn), out = StoredRecord(dvr, kOut);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);

  Pick(*page, CDlgChannelAlarm::kIdChannel, 1);
  Pick(*page, CDlgChannelAlarm::kIdEnable, 1);
  Pick(*page, CDlgChannelAlarm::kIdSensitivity, 7);
  ClickButton(page->LinkBox(CDlgChannelAlarm::kIdLinkEsms));
  EXPECT_TRUE(page->LinkBox(CDlgChannelAlarm::kIdLinkEmail)->isChecked());
  EXPECT_FALSE(page->LinkBox(CDlgChannelAlarm::kIdLinkEmail)->isEnabled());
  SetInt(md, 112 + 4, 1);
  SetInt(md, 112 + 8, 7);
  SetInt(md, 112 + 32, 1);
  SetInt(md, 112 + 40, 1);

  // Channel 2 current: the IO event edits input 2.
  Pick(*page, CDlgChannelAlarm::kIdEvent, 1);
  EXPECT_EQ(page->CurrentIndex(), 1);
  Pick(*page, CDlgChannelAlarm::kIdEnable, 2);
  ClickButton(page->LinkBox(CDlgChannelAlarm::kIdLinkRecord));  // untick
  ClickButton(page->LinkBox(CDlgChannelAlarm::kIdLinkBuzzer));  // tick
  in[1] = 2;
  out[65] = 0;
  out[81] = 1;
  Pick(*page, CDlgChannelAlarm::kIdRecordDelay, 3);
  Pick(*page, CDlgChannelAlarm::kIdOutputTime, 0);
  SetInt(out, 12, 300);
  SetInt(out, 8, 0);

  dvr.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_ALARM_SetAlarmInAttr", "QZ_ZOPT_ALARM_SetAlarmOutAttr",
                                                    "QZ_ZOPT_ALARM_SetMDAttr", "QZ_ZOPT_DEV_SaveFlash"}));
  EXPECT_EQ(StoredRecord(dvr, kIn), in);
  EXPECT_EQ(StoredRecord(dvr, kOut), out);
  EXPECT_EQ(StoredRecord(dvr, kMd), md);

  auto again = Make(dvr.session);
  ASSERT_EQ(again->LoadParams(), 0);
  Pick(*again, CDlgChannelAlarm::kIdChannel, 1);
  EXPECT_EQ(Shown(*again, CDlgChannelAlarm::kIdSensitivity), "8");
  EXPECT_EQ(Shown(*again, CDlgChannelAlarm::kIdRecordDelay), "300");
}

// The shapes by device type: what the lists hold, which controls show and
// which records Save writes.
TEST_F(ChannelAlarmTest, ShapesFollowTheDeviceType) {
  struct Case {
    std::uint8_t type, sub;
    CDlgChannelAlarm::Shape shape;
    std::vector<QString> events;
    int channel_entries;
    bool links_shown;
    std::vector<std::string> saved;
  };
  const std::vector<std::string> all = {"QZ_ZOPT_ALARM_SetAlarmInAttr", "QZ_ZOPT_ALARM_SetAlarmOutAttr",
                                        "QZ_ZOPT_ALARM_SetMDAttr", "QZ_ZOPT_DEV_SaveFlash"};
  const Case cases[] = {
      // The library reports 8 channels for this type; the list holds the 3 inputs.
      {21, 20, CDlgChannelAlarm::Shape::kInputsOnly, {"IDS_IOSTATUSALARM"}, 3, true,
       {"QZ_ZOPT_ALARM_SetAlarmInAttr", "QZ_ZOPT_ALARM_SetAlarmOutAttr", "QZ_ZOPT_DEV_SaveFlash"}},
      {150, 16, CDlgChannelAlarm::Shape::kMotionOnly, {"IDS_STRMOTION"}, 4, false, all},
      {150, 26, CDlgChannelAlarm::Shape::kMotionOnly, {"IDS_STRMOTION"}, 4, false, all},
      {150, 2, CDlgChannelAlarm::Shape::kFull, {"IDS_STRMOTION", "IDS_IOSTATUSALARM"}, 4, true, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.sub));
    messages_.seen.clear();
    DvrUnderTest dvr(10, 4, [&](dvrsim::DvrSimConfig& conf) {
      conf.type = c.type;
      conf.sub_type = c.sub;
      conf.alarm_inputs = 3;
    });
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{});
    EXPECT_EQ(page->PageShape(), c.shape);
    QComboBox* events = page->List(CDlgChannelAlarm::kIdEvent);
    std::vector<QString> shown;
    for (int i = 0; i < events->count(); ++i) shown.push_back(events->itemText(i));
    EXPECT_EQ(shown, c.events);
    EXPECT_EQ(page->List(CDlgChannelAlarm::kIdChannel)->count(), c.channel_entries);
    EXPECT_EQ(page->LinkBox(CDlgChannelAlarm::kIdLinkOutput)->isVisible(), c.links_shown);
    EXPECT_EQ(page->List(CDlgChannelAlarm::kIdRecordDelay)->isVisible(), c.links_shown);
    EXPECT_EQ(page->CopyButton()->isVisible(), c.links_shown);
    EXPECT_EQ(page->RestoreButton()->isVisible(), c.links_shown);
    EXPECT_TRUE(page->SaveButton()->isVisible());
    if (c.shape == CDlgChannelAlarm::Shape::kInputsOnly) {
      // The inputs' own mode and links show and change; motion stays out.
      EXPECT_FALSE(page->AreaButton()->isEnabled());
      EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdEnable), "IDS_STROFFENOPEN");
      EXPECT_EQ(Ticks(*page), (std::vector<bool>{true, true, false, false, true, false}));
      Pick(*page, CDlgChannelAlarm::kIdChannel, 2);
      Pick(*page, CDlgChannelAlarm::kIdEnable, 1);
      ClickButton(page->LinkBox(CDlgChannelAlarm::kIdLinkOutput));
      EXPECT_EQ(page->Inputs().input_mode[2], 1);
      EXPECT_EQ(page->Outputs().link_output[2], 1);
    }
    dvr.sim->mctp().ClearLogs();
    messages_.seen.clear();
    ClickButton(page->SaveButton());
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
    EXPECT_EQ(RpcMethods(dvr), c.saved);
  }
}

// Stored seconds to the entry shown, and the entries back to seconds.
TEST_F(ChannelAlarmTest, TimeListsMapSecondsBothWays) {
  using config::AlarmTimeList;
  struct Case {
    AlarmTimeList list;
    std::int32_t seconds;
    int position;
  };
  const Case shown[] = {
      {AlarmTimeList::kRecordDelay, 100, 2}, {AlarmTimeList::kRecordDelay, 44, 0},
      {AlarmTimeList::kRecordDelay, 45, 1},  {AlarmTimeList::kRecordDelay, 209, 2},
      {AlarmTimeList::kRecordDelay, 210, 3}, {AlarmTimeList::kRecordDelay, -5, 0},
      {AlarmTimeList::kPreRecord, 0, 0},     {AlarmTimeList::kPreRecord, 3, 1},
      {AlarmTimeList::kBuzzerDelay, -1, 0},  {AlarmTimeList::kBuzzerDelay, 1, 1},
      {AlarmTimeList::kBuzzerDelay, 8, 2},   {AlarmTimeList::kBuzzerDelay, 15, 3},
      {AlarmTimeList::kOutputTime, 44, 3},   {AlarmTimeList::kOutputTime, 45, 4},
      {AlarmTimeList::kOutputTime, 9999, 4},
  };
  for (const Case& c : shown)
    EXPECT_EQ(config::AlarmPositionOf(c.list, c.seconds), c.position) << c.seconds;
  const Case picked[] = {
      {AlarmTimeList::kRecordDelay, 300, 3}, {AlarmTimeList::kRecordDelay, 300, 4},
      {AlarmTimeList::kPreRecord, 10, 1},    {AlarmTimeList::kBuzzerDelay, 0, 0},
      {AlarmTimeList::kOutputTime, 60, 4},   {AlarmTimeList::kOutputTime, 60, 7},
  };
  for (const Case& c : picked) EXPECT_EQ(config::AlarmSecondsOf(c.list, c.position), c.seconds) << c.position;

  // On the page: a record delay of 100 s from the device shows "120".
  DvrUnderTest dvr(10, 4, Inputs(2));
  Bytes out = StoredRecord(dvr, kOut);
  SetInt(out, 12, 100);
  dvr.sim->mctp().Store(kOut, "", {out, 1});
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdRecordDelay), "120");
}

// Restore default sets the copies alone; Save then sends them.
TEST_F(ChannelAlarmTest, RestoreDefaultThenSave) {
  DvrUnderTest dvr(10, 4, Inputs(2));
  Bytes md = StoredRecord(dvr, kMd), in = StoredRecord(dvr, kIn), out = StoredRecord(dvr, kOut);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->RestoreButton());
  EXPECT_TRUE(RpcMethods(dvr).empty());
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdEnable), "IDS_STRCLOSE");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdSensitivity), "4");
  EXPECT_EQ(Ticks(*page), std::vector<bool>(6, true));
  EXPECT_FALSE(page->LinkBox(CDlgChannelAlarm::kIdLinkEmail)->isEnabled());
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdRecordDelay), "60");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdPreRecord), "IDS_STRCLOSE");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdBuzzerDelay), "IDS_STRCLOSE");
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdOutputTime), "5");

  ClickButton(page->SaveButton());
  for (int c = 0; c < 4; ++c) {
    const std::size_t r = static_cast<std::size_t>(c) * 112;
    SetInt(md, r + 4, 0);
    SetInt(md, r + 8, 3);
    for (int at : {16, 20, 24, 28, 32, 40}) SetInt(md, r + at, 1);
  }
  for (int n = 0; n < 2; ++n) {
    in[static_cast<std::size_t>(n)] = 0;
    for (int at : {48, 64, 80, 96, 112, 144}) out[static_cast<std::size_t>(at + n)] = 1;
  }
  SetInt(out, 12, 60);
  SetInt(out, 16, 0);
  SetInt(out, 4, 0);
  SetInt(out, 8, 5);
  EXPECT_EQ(StoredRecord(dvr, kMd), md);
  EXPECT_EQ(StoredRecord(dvr, kIn), in);
  EXPECT_EQ(StoredRecord(dvr, kOut), out);
}

// Copy with motion selected: the ticked channels take the whole motion
// record (with their own channel number), and the ticked inputs the source
// input's mode and links as the source is below the input count.
TEST_F(ChannelAlarmTest, CopyToTickedChannelsAndInputs) {
  DvrUnderTest dvr(10, 4, Inputs(4));
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  const auto source_md = page->Motion(0);
  const auto in = page->Inputs();
  const auto out = page->Outputs();
  TickOnNextCopyPicker({2, 3});
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->CopyButton());
  for (const auto& r : dvr.sim->mctp().Requests()) EXPECT_EQ(r.method.find("_Set"), std::string::npos) << r.method;
  for (int c : {2, 3}) {
    auto want = source_md;
    want.channel = c;
    EXPECT_EQ(page->Motion(c), want) << c;
    EXPECT_EQ(page->Inputs().input_mode[static_cast<size_t>(c)], in.input_mode[0]);
    using Out = CDlgChannelAlarm::OutputRecord;
    for (auto link : {&Out::link_output, &Out::link_record, &Out::link_buzzer, &Out::link_pre_record,
                      &Out::link_email, &Out::link_esms})
      EXPECT_EQ((page->Outputs().*link)[static_cast<size_t>(c)], (out.*link)[0]);
  }
  EXPECT_NE(page->Motion(1), source_md);
  EXPECT_EQ(page->Inputs().input_mode[1], in.input_mode[1]);
}

// The area editor opens on the current channel's cells with the grid of the
// device's video standard; Set writes the cells back, Cancel leaves them.
TEST_F(ChannelAlarmTest, MotionAreaEditorByVideoStandard) {
  DvrUnderTest dvr(10, 4, Inputs(2));
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Pick(*page, CDlgChannelAlarm::kIdChannel, 2);
  const auto before = page->Motion(2);
  int rows = 0;
  bool marked = false;
  OnModal([](QWidget* w) { return dynamic_cast<config::CDlgLocaleDVR*>(w) != nullptr; },
          [&](QWidget* w) {
            auto* editor = static_cast<config::CDlgLocaleDVR*>(w);
            rows = editor->Area()->Rows();
            marked = editor->Area()->Marked(2, 2);  // seed: row 2, columns 0..2
            editor->Button(config::MotionAreaEditor::kIdClear)->click();
            editor->Button(config::MotionAreaEditor::kIdSet)->click();
          });
  ClickButton(page->AreaButton());
  EXPECT_EQ(rows, 12);
  EXPECT_TRUE(marked);
  auto cleared = before;
  cleared.area.fill(0);
  EXPECT_EQ(page->Motion(2), cleared);

  // NTSC: ten rows; Cancel keeps the cells.
  Bytes system(56, 0);
  SetInt(system, 4, 1);
  dvr.sim->mctp().Store("QZ_ZOPT_SYS_GetSystemAttr", "", {system, 1});
  Pick(*page, CDlgChannelAlarm::kIdChannel, 1);
  const auto second = page->Motion(1);
  OnModal([](QWidget* w) { return dynamic_cast<config::CDlgLocaleDVR*>(w) != nullptr; },
          [&](QWidget* w) {
            auto* editor = static_cast<config::CDlgLocaleDVR*>(w);
            rows = editor->Area()->Rows();
            editor->Button(config::MotionAreaEditor::kIdClear)->click();
            editor->Button(config::MotionAreaEditor::kIdCancel)->click();
          });
  ClickButton(page->AreaButton());
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(page->Motion(1), second);

  // The standard not readable: the fixed message, no editor.
  dvr.sim->mctp().PushScript({.return_code = "3"});
  ClickButton(page->AreaButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGGETVIDEOSTANDARDFAIL"});
  EXPECT_EQ(page->Motion(1), second);
}

// Failed reads: one message whatever failed; the timings of a failed
// output read keep what they showed; records not read are never sent.
TEST_F(ChannelAlarmTest, FailedReadsAndWrites) {
  DvrUnderTest dvr(10, 4, Inputs(2));
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Pick(*page, CDlgChannelAlarm::kIdRecordDelay, 0);
  Bytes out = StoredRecord(dvr, kOut);
  SetInt(out, 12, 300);
  dvr.sim->mctp().Store(kOut, "", {out, 1});
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({.status = 500});
  ClickButton(page->RefreshButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"Channel Alarm:IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdRecordDelay), "30");

  // A refresh that reads everything shows nothing.
  messages_.seen.clear();
  ClickButton(page->RefreshButton());
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(Shown(*page, CDlgChannelAlarm::kIdRecordDelay), "300");

  // A write refused by the device ends the series with its message.
  dvr.sim->mctp().ClearLogs();
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({.return_code = "7"});
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_).back(), "IDS_MSGSAVEFAILED");
  EXPECT_EQ(RpcMethods(dvr),
            (std::vector<std::string>{"QZ_ZOPT_ALARM_SetAlarmInAttr", "QZ_ZOPT_ALARM_SetAlarmOutAttr"}));

  // A page whose first motion read failed sends nothing.
  auto fresh = Make(dvr.session);
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({.return_code = "9"});
  ASSERT_EQ(fresh->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"Channel Alarm:IDS_MSGREFRESHFAILED"});
  messages_.seen.clear();
  dvr.sim->mctp().ClearLogs();
  ClickButton(fresh->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(dvr).empty());
}

// A device that stops answering costs one read, not one per record.
TEST_F(ChannelAlarmTest, AnUnansweredReadEndsTheSeries) {
  DvrUnderTest dvr(10, 4, Inputs(2));
  auto page = Make(dvr.session);
  dvr.sim->mctp().PushScript({.close_after = 0});
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{"QZ_ZOPT_DEV_GetDevCaps"});
  EXPECT_EQ(MessageTexts(messages_),
            (std::vector<QString>{"IDS_GETDEVCAPS", "Channel Alarm:IDS_MSGREFRESHFAILED"}));
  // Without capabilities the page carries on with 16 channels, no inputs.
  EXPECT_EQ(page->ChannelCount(), 16);
  EXPECT_EQ(page->InputCount(), 0);
}

// A second device after a reset: no byte of the first stays in the page,
// and a record the second did not give is not sent to it.
TEST_F(ChannelAlarmTest, ASecondDeviceGetsNothingOfTheFirst) {
  DvrUnderTest first(10, 4, Inputs(2));
  DvrUnderTest second(10, 4, Inputs(2));
  auto page = Make(first.session);
  ASSERT_EQ(page->LoadParams(), 0);
  page->ResetRecords();
  EXPECT_EQ(page->Inputs(), CDlgChannelAlarm::InputRecord{});
  EXPECT_EQ(page->Outputs(), CDlgChannelAlarm::OutputRecord{});
  for (int c = 0; c < 16; ++c) EXPECT_EQ(page->Motion(c), CDlgChannelAlarm::MotionRecord{}) << c;
  page->SetSession(second.session);
  second.sim->mctp().PushScript({});
  second.sim->mctp().PushScript({});
  second.sim->mctp().PushScript({});
  second.sim->mctp().PushScript({.return_code = "4"});
  ASSERT_EQ(page->LoadParams(), 0);
  messages_.seen.clear();
  second.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(second).empty());
}

// Bounds and rights: 20 channels show 16 and save 16 records; without the
// write capability there is no Save and no Restore; an invalid source
// channel is refused before the picker.
TEST_F(ChannelAlarmTest, BoundsAndWriteCapability) {
  DvrUnderTest big(10, 20, Inputs(20));
  auto page = Make(big.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->List(CDlgChannelAlarm::kIdChannel)->count(), 16);
  EXPECT_EQ(page->InputCount(), 16);
  big.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  const auto requests = big.sim->mctp().Requests();
  ASSERT_EQ(requests.size(), 4u);
  ASSERT_EQ(requests[2].method, "QZ_ZOPT_ALARM_SetMDAttr");
  EXPECT_EQ(requests[2].segments.at(0).size(), 16u * 112u);
  page->List(CDlgChannelAlarm::kIdChannel)->setCurrentIndex(-1);
  messages_.seen.clear();
  ClickButton(page->CopyButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDCHANNEL"});

  DvrUnderTest read_only(11, 4, [](dvrsim::DvrSimConfig& c) { c.capability = 0x17; });
  auto ro = Make(read_only.session);
  ASSERT_EQ(ro->LoadParams(), 0);
  EXPECT_FALSE(ro->SaveButton()->isVisible());
  EXPECT_FALSE(ro->RestoreButton()->isVisible());
  EXPECT_TRUE(ro->RefreshButton()->isVisible());
}

// A slow device holds the reads on the worker: the thread of the page runs
// its queued events meanwhile and the page takes no click until the reads
// are over; then the click is taken.
TEST_F(ChannelAlarmTest, ASlowReplyKeepsEventsRunningAndHoldsTheClickUntilItCame) {
  DvrUnderTest dvr(10, 4, Inputs(2));
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  dvr.sim->mctp().PushScript({.split_at = {20}, .pause_ms = 1500});
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticks += worker_.Busy() ? 1 : 0; });
  ticker.start(20);
  bool busy_at_click = false;
  QTimer::singleShot(300, page.get(), [&] {
    busy_at_click = worker_.Busy();
    ClickButton(page->SaveButton());
  });
  ClickButton(page->RefreshButton());
  EXPECT_TRUE(busy_at_click);
  EXPECT_GT(ticks, 0);
  for (const auto& r : dvr.sim->mctp().Requests()) EXPECT_EQ(r.method.find("_Set"), std::string::npos) << r.method;
  EXPECT_TRUE(messages_.seen.empty());
  ASSERT_TRUE(WaitFor([&] { return !messages_.seen.empty(); }));
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  const std::vector<std::string> methods = RpcMethods(dvr);
  ASSERT_FALSE(methods.empty());
  EXPECT_EQ(methods.back(), "QZ_ZOPT_DEV_SaveFlash");
}

}  // namespace
}  // namespace palomer::test

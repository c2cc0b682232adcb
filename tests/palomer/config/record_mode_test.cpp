// The DVR record page against the DVR simulator: where the device's week
// shows in the grid, the five colours and paint buttons, edits and Save
// (the calls in order, exactly the edited bytes changed), the channel's mode
// deciding whether schedules go, copy, restore, the device shapes and the
// failures of reads and writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "config/dvr/dlg_record_mode.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/le_bytes.h"
#include "devices/dvr_session.h"
#include "ui/grid_ctrl.h"
#include "ui/label.h"
#include "ui/led_button.h"

namespace palomer::test {
namespace {

using config::CDlgRecordMode;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kAttr = "QZ_ZOPT_RECORDER_GetRecordAttr";
constexpr const char* kWeeks = "QZ_ZOPT_RECORDER_GetRecordSchedule";
constexpr std::size_t kAttrSize = 56, kWeekSize = 208;

// Offset of a field of channel c's record in the simulator's array.
constexpr std::size_t AttrAt(int c, std::size_t field) {
  return static_cast<std::size_t>(c) * kAttrSize + field;
}
// Byte of device day d (0 Monday) and hour byte h of channel c's schedule.
constexpr std::size_t WeekAt(int c, int d, int h) {
  return static_cast<std::size_t>(c) * kWeekSize + 8 + static_cast<std::size_t>(d * 24 + h);
}
void SetInt(Bytes& b, std::size_t at, std::int32_t v) { le::PutS32(b.data() + at, v); }

class RecordModeTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgRecordMode> Make(CDevice* session) {
    auto page = std::make_unique<CDlgRecordMode>(config::PageContext{&op_, &worker_});
    page->resize(800, 600);
    page->SetSession(session);
    page->show();
    return page;
  }
  static void Pick(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  static std::vector<int> Lists(const CDlgRecordMode& page) {
    const auto& f = page.Form();
    return {f.enable->currentIndex(), f.taping->currentIndex(), f.mode->currentIndex(),
            f.pack->currentIndex()};
  }
  static void Paint(const CDlgRecordMode& page, int r1, int c1, int r2, int c2) {
    page.Form().grid->SetSelectedRange({r1, c1, r2, c2});
    page.Form().grid->clearSelection();
  }
  static QColor Cell(const CDlgRecordMode& page, int row, int column) {
    return page.Form().grid->GetItemBkColour(row, column);
  }
  static CLedButton* Led(const CDlgRecordMode& page, int id) {
    for (CLedButton* led : page.Form().leds)
      if (led->GetDlgCtrlID() == id) return led;
    return nullptr;
  }
  void Save(DvrUnderTest& dvr, CDlgRecordMode& page) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    ClickButton(page.SaveButton());
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

const std::vector<std::string> kAllSets = {"QZ_ZOPT_RECORDER_SetRecordAttr",
                                           "QZ_ZOPT_RECORDER_SetRecordSchedule", "QZ_ZOPT_DEV_SaveFlash"};

// The device's week starts on Monday and its hours at 01:00: day 6 shows in
// the Sunday row, hour byte 0 under "1", byte 23 under "0". Every value
// shows its colour, and each LED button paints its value.
TEST_F(RecordModeTest, TheDevicesWeekInTheGridAndTheFiveColours) {
  DvrUnderTest dvr(10, 4);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  const auto& form = page->Form();
  ASSERT_EQ(form.channel->count(), 4);
  EXPECT_EQ(form.channel->itemText(3), "IDS_CHANNEL4");
  EXPECT_EQ(form.grid->GetItemText(1, 0), "IDS_SHTSUN");
  EXPECT_EQ(form.grid->GetItemText(0, 1), "0");
  EXPECT_EQ(form.grid->GetItemText(0, 2), "1");
  EXPECT_EQ(page->Form().schedule->ByteAt(1, 2), 6 * 24 + 0);  // Sunday under "1": day 6, byte 0
  EXPECT_EQ(page->Form().schedule->ByteAt(2, 1), 23);          // Monday under "0": day 0, byte 23
  // Channel 1 of the seed: weekdays 08-17 normal, 00-05 motion, the weekend
  // 09-17 alarm input, Friday's last byte motion and alarm input.
  struct Shown {
    int row, column;
    QColor colour;
  };
  const Shown shown[] = {
      {2, 2, CDlgRecordMode::kMotionColour},       // Monday, byte 0
      {2, 10, CDlgRecordMode::kNormalColour},      // Monday, byte 8
      {2, 1, page->WindowColour()},                // Monday, byte 23
      {1, 11, CDlgRecordMode::kAlarmColour},       // Sunday (day 6), byte 9
      {7, 11, CDlgRecordMode::kAlarmColour},       // Saturday (day 5), byte 9
      {6, 1, CDlgRecordMode::kMotionAlarmColour},  // Friday, byte 23
      {1, 2, page->WindowColour()},                // Sunday, byte 0
  };
  for (const Shown& s : shown) EXPECT_EQ(Cell(*page, s.row, s.column), s.colour) << s.row << "," << s.column;
  EXPECT_EQ(Led(*page, CDlgRecordMode::kIdPaintNone)->GetCheck(), 1);

  // Each button paints its value into the cell of Monday under "0".
  struct Paints {
    int id;
    std::uint8_t value;
    QColor colour;
  };
  const Paints paints[] = {{CDlgRecordMode::kIdPaintMotion, 2, CDlgRecordMode::kMotionColour},
                           {CDlgRecordMode::kIdPaintNormal, 1, CDlgRecordMode::kNormalColour},
                           {CDlgRecordMode::kIdPaintAlarm, 3, CDlgRecordMode::kAlarmColour},
                           {CDlgRecordMode::kIdPaintMotionAlarm, 4, CDlgRecordMode::kMotionAlarmColour},
                           {CDlgRecordMode::kIdPaintNone, 0, page->WindowColour()}};
  for (const Paints& p : paints) {
    Led(*page, p.id)->click();
    for (CLedButton* led : form.leds) EXPECT_EQ(led->GetCheck(), led->GetDlgCtrlID() == p.id ? 1 : 0) << p.id;
    Paint(*page, 2, 1, 2, 1);
    EXPECT_EQ(page->Schedule(0).week[23], p.value) << p.id;
    EXPECT_EQ(Cell(*page, 2, 1), p.colour) << p.id;
  }
}

// Edits, then Save: the attributes, the schedules, the flash store, and the
// device holds exactly the edited bytes changed.
TEST_F(RecordModeTest, EditSaveReadRoundTrip) {
  DvrUnderTest dvr(10, 4);
  Bytes attrs = StoredRecord(dvr, kAttr), weeks = StoredRecord(dvr, kWeeks);
  ASSERT_EQ(attrs.size(), 4 * kAttrSize);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  const auto& form = page->Form();
  // Channel 1: on, taping off, by schedule, 30 minutes.
  EXPECT_EQ(Lists(*page), (std::vector<int>{1, 0, 0, 1}));
  Pick(form.channel, 1);
  EXPECT_EQ(Lists(*page), (std::vector<int>{0, 1, 0, 2}));

  Pick(form.enable, 1);
  Led(*page, CDlgRecordMode::kIdPaintAlarm)->click();
  Paint(*page, 3, 5, 4, 6);  // Tuesday and Wednesday under "4" and "5"
  Pick(form.taping, 0);      // every channel
  Pick(form.pack, 3);        // 60 minutes, every channel
  SetInt(attrs, AttrAt(1, 4), 1);
  for (int d : {1, 2})
    for (int h : {3, 4}) weeks[WeekAt(1, d, h)] = 3;
  for (int c = 0; c < 4; ++c) {
    SetInt(attrs, AttrAt(c, 16), 0);
    SetInt(attrs, AttrAt(c, 12), 60);
  }
  Save(dvr, *page);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), kAllSets);
  EXPECT_EQ(StoredRecord(dvr, kAttr), attrs);
  EXPECT_EQ(StoredRecord(dvr, kWeeks), weeks);

  auto again = Make(dvr.session);
  ASSERT_EQ(again->LoadParams(), 0);
  Pick(again->Form().channel, 1);
  EXPECT_EQ(Lists(*again), (std::vector<int>{1, 0, 0, 3}));
  EXPECT_EQ(Cell(*again, 4, 6), CDlgRecordMode::kAlarmColour);
}

// A channel recording always: no painting, and a Save sends no schedules
// though other channels record by schedule. Its 20 minutes show as "15" and
// go back as 20. A byte the page has no colour for stays across channel
// switches and goes back as it came.
TEST_F(RecordModeTest, AlwaysRecordingLengthsAndUnknownBytes) {
  DvrUnderTest dvr(10, 4);
  Bytes weeks = StoredRecord(dvr, kWeeks);
  weeks[WeekAt(0, 6, 3)] = 9;  // Sunday under "4" on channel 1
  dvr.sim->mctp().Store(kWeeks, "", {weeks, 4});
  const Bytes attrs = StoredRecord(dvr, kAttr);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  const auto& form = page->Form();
  EXPECT_FALSE(Cell(*page, 1, 5).isValid());
  Pick(form.channel, 1);
  EXPECT_EQ(Cell(*page, 1, 5), page->WindowColour());
  Pick(form.channel, 0);
  EXPECT_FALSE(Cell(*page, 1, 5).isValid());
  EXPECT_EQ(page->Schedule(0).week[6 * 24 + 3], 9);
  EXPECT_EQ(page->Schedule(1).week[6 * 24 + 3], 0);
  Save(dvr, *page);
  EXPECT_EQ(RpcMethods(dvr), kAllSets);
  EXPECT_EQ(StoredRecord(dvr, kWeeks), weeks);

  Pick(form.channel, 2);
  EXPECT_EQ(Lists(*page), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(form.pack->currentText(), "15");
  EXPECT_FALSE(form.grid->isEnabled());
  for (CLedButton* led : form.leds) EXPECT_FALSE(led->isEnabled());
  EXPECT_FALSE(form.copy_from->isEnabled());
  Save(dvr, *page);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr),
            (std::vector<std::string>{"QZ_ZOPT_RECORDER_SetRecordAttr", "QZ_ZOPT_DEV_SaveFlash"}));
  EXPECT_EQ(StoredRecord(dvr, kAttr), attrs);

  // Choosing "by schedule" again: every channel's mode, the shown channel's
  // schedule flag, and painting allowed.
  Pick(form.mode, 0);
  EXPECT_TRUE(form.grid->isEnabled());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(page->Attr(c).mode, 0) << c;
  EXPECT_EQ(page->Schedule(2).flag, 1);
  Pick(form.mode, 1);
  EXPECT_EQ(page->Schedule(2).flag, 0);
  EXPECT_EQ(page->Attr(0).mode, 1);
}

// Copy gives the ticked channels the shown channel's attributes and whole
// schedule with their own channel numbers; Restore default sets every
// channel's defaults. Neither sends anything before Save.
TEST_F(RecordModeTest, CopyAndRestore) {
  DvrUnderTest dvr(10, 4);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  const auto& form = page->Form();
  // Day copy by the rows shown: Sunday (device day 6) onto Monday (day 0).
  form.copy_from->setCurrentIndex(0);
  form.copy_to->setCurrentIndex(2);
  ClickButton(form.copy_day);
  for (int h = 0; h < 24; ++h) EXPECT_EQ(page->Schedule(0).week[h], page->Schedule(0).week[144 + h]) << h;
  EXPECT_EQ(page->Schedule(0).week[24], 2);  // Tuesday kept its own
  TickOnNextCopyPicker({2, 3});
  dvr.sim->mctp().ClearLogs();
  ClickButton(form.copy_channels);
  for (const auto& m : RpcMethods(dvr)) EXPECT_EQ(m.find("_Set"), std::string::npos) << m;
  for (int c : {2, 3}) {
    auto attr = page->Attr(c);
    auto week = page->Schedule(c);
    EXPECT_EQ(attr.channel, c);
    EXPECT_EQ(week.channel, c);
    attr.channel = 0;
    week.channel = 0;
    EXPECT_EQ(attr, page->Attr(0)) << c;
    EXPECT_EQ(week, page->Schedule(0)) << c;
  }
  EXPECT_EQ(page->Attr(1).minutes, 45);

  ClickButton(page->RestoreButton());
  for (const auto& m : RpcMethods(dvr)) EXPECT_EQ(m.find("_Set"), std::string::npos) << m;
  EXPECT_EQ(Lists(*page), (std::vector<int>{1, 1, 0, 3}));
  EXPECT_EQ(Cell(*page, 2, 10), page->WindowColour());
  Bytes attrs = StoredRecord(dvr, kAttr), weeks = StoredRecord(dvr, kWeeks);
  for (int c = 0; c < 4; ++c) {
    SetInt(attrs, AttrAt(c, 4), 1);
    SetInt(attrs, AttrAt(c, 8), 0);
    SetInt(attrs, AttrAt(c, 12), 60);
    SetInt(attrs, AttrAt(c, 16), 1);
    for (int b = 0; b < 168; ++b) weeks[WeekAt(c, 0, b)] = 0;
  }
  // The copies' flags and own bytes went along.
  for (int c : {2, 3}) {
    const auto a = devices::records::Encoded(page->Attr(c));
    std::copy_n(a.begin() + 20, 36, attrs.begin() + static_cast<std::ptrdiff_t>(AttrAt(c, 20)));
    const auto w = devices::records::Encoded(page->Schedule(c));
    std::copy_n(w.begin() + 4, 4, weeks.begin() + static_cast<std::ptrdiff_t>(WeekAt(c, 0, 0) - 4));
    std::copy_n(w.begin() + 176, 32, weeks.begin() + static_cast<std::ptrdiff_t>(WeekAt(c, 7, 0)));
  }
  Save(dvr, *page);
  EXPECT_EQ(RpcMethods(dvr), kAllSets);
  EXPECT_EQ(StoredRecord(dvr, kAttr), attrs);
  EXPECT_EQ(StoredRecord(dvr, kWeeks), weeks);
}

// The shapes of the page by device: no taping switch for one device type
// (its value goes back as read), no Restore or Save without the write bit.
TEST_F(RecordModeTest, DeviceShapes) {
  // The library reports 8 channels for this type.
  DvrUnderTest inputs(10, 8, [](dvrsim::DvrSimConfig& c) {
    c.type = 21;
    c.sub_type = 20;
  });
  const Bytes attrs = StoredRecord(inputs, kAttr);
  auto page = Make(inputs.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->Form().channel->count(), 8);
  EXPECT_FALSE(page->Form().taping->isVisible());
  EXPECT_FALSE(page->Form().taping_label->isVisible());
  Pick(page->Form().pack, 1);
  Save(inputs, *page);
  Bytes want = attrs;
  for (int c = 0; c < 8; ++c) SetInt(want, AttrAt(c, 12), 30);
  EXPECT_EQ(StoredRecord(inputs, kAttr), want);

  DvrUnderTest plain(10, 4);
  auto shown = Make(plain.session);
  ASSERT_EQ(shown->LoadParams(), 0);
  EXPECT_TRUE(shown->Form().taping->isVisible());
  EXPECT_TRUE(shown->SaveButton()->isVisible());
  EXPECT_EQ(shown->Form().copy_channels->geometry(), QRect((800 / 5 + 2) * 3 - 200, 600 - 58, 153, 23));
  EXPECT_EQ(shown->RefreshButton()->geometry(), QRect((800 / 5 + 2) * 3 + 188, 600 - 58, 90, 30));

  DvrUnderTest read_only(11, 4, [](dvrsim::DvrSimConfig& c) { c.capability = 0x17; });
  auto ro = Make(read_only.session);
  ASSERT_EQ(ro->LoadParams(), 0);
  EXPECT_FALSE(ro->SaveButton()->isVisible());
  EXPECT_FALSE(ro->RestoreButton()->isVisible());
  EXPECT_TRUE(ro->RefreshButton()->isVisible());
  EXPECT_TRUE(ro->Form().grid->isEnabled());
}

// Failed reads: each kind's own box; what failed is never written. A write
// refused by the device ends the series without the flash store.
TEST_F(RecordModeTest, FailedReadsAndWrites) {
  DvrUnderTest dvr(10, 4);
  auto page = Make(dvr.session);
  dvr.sim->mctp().PushScript({.return_code = "5"});  // capabilities
  dvr.sim->mctp().PushScript({.return_code = "5"});  // attributes
  dvr.sim->mctp().PushScript({.return_code = "5"});  // schedules
  EXPECT_EQ(page->LoadParams(), -1);
  EXPECT_EQ(MessageTexts(messages_),
            (std::vector<QString>{"IDS_GETDEVCAPS", "Record Cfg:IDS_MSGREFRESHFAILED",
                                  "IDS_RECORDPLAN:  IDS_MSGREFRESHFAILED"}));
  EXPECT_EQ(page->Form().channel->count(), 16);  // the count it had
  Save(dvr, *page);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(dvr).empty());

  // Attributes read, schedules not: a channel recording by schedule cannot
  // be saved, one recording always can.
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({});
  dvr.sim->mctp().PushScript({.return_code = "5"});
  EXPECT_EQ(page->LoadParams(), -1);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_RECORDPLAN:  IDS_MSGREFRESHFAILED"});
  Save(dvr, *page);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  Pick(page->Form().channel, 2);
  Save(dvr, *page);
  EXPECT_EQ(RpcMethods(dvr),
            (std::vector<std::string>{"QZ_ZOPT_RECORDER_SetRecordAttr", "QZ_ZOPT_DEV_SaveFlash"}));

  // A device that sends fewer records than it has channels.
  Bytes short_attrs = StoredRecord(dvr, kAttr);
  short_attrs.resize(3 * kAttrSize);
  dvr.sim->mctp().Store(kAttr, "", {short_attrs, 3});
  messages_.seen.clear();
  EXPECT_EQ(page->Refresh(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"Record Cfg:IDS_MSGREFRESHFAILED"});

  // Refused writes.
  struct Case {
    int refused;  // 1: attributes, 2: schedules
    std::vector<std::string> sent;
  };
  const Case cases[] = {{1, {"QZ_ZOPT_RECORDER_SetRecordAttr"}},
                        {2, {"QZ_ZOPT_RECORDER_SetRecordAttr", "QZ_ZOPT_RECORDER_SetRecordSchedule"}}};
  for (const Case& c : cases) {
    DvrUnderTest fresh(10, 4);
    auto p = Make(fresh.session);
    ASSERT_EQ(p->LoadParams(), 0);
    for (int i = 1; i < c.refused; ++i) fresh.sim->mctp().PushScript({});
    fresh.sim->mctp().PushScript({.return_code = "-1"});
    Save(fresh, *p);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"}) << c.refused;
    EXPECT_EQ(RpcMethods(fresh), c.sent) << c.refused;
  }
}

}  // namespace
}  // namespace palomer::test

// The channel alarm page of cameras and NVRs against the camera simulator:
// what it reads and writes per channel, its editors, restore and copy.
#include <QCheckBox>
#include <QComboBox>

#include "camera_page_fixture.h"
#include "config/dvr/dlg_copy_channel_to.h"
#include "config/dvr/dlg_locale.h"
#include "config/dvr/dlg_schedule.h"
#include "config/ipc_nvr/dlg_channel_alarm_nvr.h"
#include "ui/grid_ctrl.h"
#include "ui/led_button.h"

namespace palomer::test {
namespace {

using namespace palomer::config;
using Bytes = std::vector<std::uint8_t>;
using Page = CDlgChannelAlarmNVR;

constexpr std::uint32_t kMotionGet = 0x10000018, kInputGet = 0x10000019, kTimingGet = 0x10000017;
constexpr std::uint32_t kMotionSet = 285, kInputSet = 286, kTimingSet = 284;
// Where the records keep the week plan, the motion area and the linkage
// block; within a linkage block, the output, picture and e-mail bytes.
constexpr std::size_t kMotionAreaAt = 7, kMotionPlanAt = 39, kMotionLinkAt = 207;
constexpr std::size_t kInputPlanAt = 6, kInputLinkAt = 174;
constexpr std::size_t kLinkOutput = 9, kLinkPicture = 27, kLinkEmail = 29;

// A page record as the bytes the page sends.
template <class R>
Bytes Image(const R& r) {
  const auto a = devices::records::Encoded(r);
  return Bytes(a.begin(), a.end());
}

class ChannelAlarmPage : public CameraPageTest {
 protected:
  // The set codes in the order the device received them since `from`.
  std::vector<std::uint32_t> SetOrder(const CameraUnderTest& d, std::size_t from) const {
    std::vector<std::uint32_t> out;
    const auto all = d.sim->Commands();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].request.code < 0x10000000) out.push_back(all[i].request.code);
    return out;
  }
};

TEST_F(ChannelAlarmPage, CameraShowsMotionOnlyYetSendsItsAlarmInput) {
  CameraUnderTest camera({});
  auto page = Make<Page>(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->Events()->count(), 1);
  ASSERT_EQ(CommandsOf(camera, kInputGet).size(), 1u);
  EXPECT_EQ(CommandsOf(camera, kInputGet)[0].request.payload.size(), 212u);
  EXPECT_EQ(CommandsOf(camera, kMotionGet)[0].request.payload.size(), 244u);
  // Before a read the timing record is emptied but for its size.
  Bytes timing_request(16, 0);
  timing_request[0] = 16;
  EXPECT_EQ(CommandsOf(camera, kTimingGet)[0].request.payload, timing_request);
  const auto from = camera.sim->Commands().size();
  page->Save();
  EXPECT_EQ(SetOrder(camera, from), (std::vector<std::uint32_t>{kMotionSet, kInputSet, kTimingSet}));
}

TEST_F(ChannelAlarmPage, EditsStayInThePageAcrossChannelsAndEvents) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<Page>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  const auto commands = nvr.sim->Commands().size();

  // The picture box follows the e-mail box and keeps its value while hidden.
  EXPECT_TRUE(page->EmailBox()->isChecked());
  EXPECT_FALSE(page->PictureBox()->isHidden());
  page->PictureBox()->click();  // off
  EXPECT_EQ(Image(page->Motion(0))[kMotionLinkAt + kLinkPicture], 0);
  page->PictureBox()->click();  // on again
  page->EmailBox()->click();
  EXPECT_TRUE(page->PictureBox()->isHidden());
  EXPECT_EQ(Image(page->Motion(0))[kMotionLinkAt + kLinkEmail], 0);
  EXPECT_EQ(Image(page->Motion(0))[kMotionLinkAt + kLinkPicture], 1);
  page->EmailBox()->click();
  EXPECT_FALSE(page->PictureBox()->isHidden());
  EXPECT_TRUE(page->PictureBox()->isChecked());

  // Alarm input of channel 3: its own linkage, sensitivity and area off.
  page->Channels()->setCurrentIndex(2);
  page->Events()->setCurrentIndex(1);
  EXPECT_FALSE(page->AreaButton()->isEnabled());
  page->OutputBox()->click();
  const std::uint8_t output = Image(page->AlarmIn(2))[kInputLinkAt + kLinkOutput];
  page->Events()->setCurrentIndex(0);
  page->Channels()->setCurrentIndex(0);
  EXPECT_EQ(Image(page->AlarmIn(2))[kInputLinkAt + kLinkOutput], output);
  EXPECT_NE(output, nvr.sim->Record(kInputGet, 2)->at(kInputLinkAt + kLinkOutput));
  EXPECT_EQ(nvr.sim->Commands().size(), commands);  // nothing went to the NVR

  // Save writes every channel: motion records, alarm-input records, timing.
  page->Save();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(SetOrder(nvr, commands), (std::vector<std::uint32_t>{kMotionSet, kMotionSet, kMotionSet, kMotionSet,
                                                                  kInputSet, kInputSet, kInputSet, kInputSet,
                                                                  kTimingSet}));
  EXPECT_EQ(nvr.sim->Record(kInputGet, 2)->at(kInputLinkAt + kLinkOutput), output);
}

// The week plan of the event shown and the motion area go through their
// editors; Cancel changes nothing.
TEST_F(ChannelAlarmPage, PlanAndAreaThroughTheEditors) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<Page>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  page->Channels()->setCurrentIndex(1);
  struct Case {
    int event;
    bool ok;
    std::size_t plan_at;  // in the record of the event
  };
  for (const Case& c : {Case{0, true, kMotionPlanAt}, Case{1, true, kInputPlanAt},
                        Case{1, false, kInputPlanAt}, Case{0, false, kMotionPlanAt}}) {
    SCOPED_TRACE(c.event * 10 + c.ok);
    page->Events()->setCurrentIndex(c.event);
    const Bytes motion = Image(page->Motion(1));
    const Bytes input = Image(page->AlarmIn(1));
    bool seen = false;
    OnModal([](QWidget* w) { return qobject_cast<CDlgSchedule*>(w) != nullptr; },
            [&](QWidget* w) {
              auto* dlg = static_cast<CDlgSchedule*>(w);
              seen = true;
              dlg->ArmedButton()->click();
              dlg->Grid()->SetSelectedRange({1, 1, 1, 3});  // Sunday 00:00..02:00
              (c.ok ? dlg->OkButton() : dlg->CancelButton())->click();
            });
    page->PlanButton()->click();
    EXPECT_TRUE(seen);
    Bytes want_motion = motion, want_input = input;
    if (c.ok) {
      Bytes& rec = c.event == 0 ? want_motion : want_input;
      for (int h = 0; h < 3; ++h) rec[c.plan_at + static_cast<std::size_t>(h)] = 1;
    }
    EXPECT_EQ(Image(page->Motion(1)), want_motion);
    EXPECT_EQ(Image(page->AlarmIn(1)), want_input);
  }

  page->Save();
  EXPECT_EQ(nvr.sim->Record(kMotionGet, 1)->at(kMotionPlanAt), 1);
  EXPECT_EQ(nvr.sim->Record(kInputGet, 1)->at(kInputPlanAt), 1);

  // The area: cleared and set, then a cancelled edit.
  page->Events()->setCurrentIndex(0);
  EXPECT_TRUE(page->AreaButton()->isEnabled());
  for (bool ok : {true, false}) {
    if (!ok) {
      // Mark something so a cancelled clear would show.
      Bytes rec = *nvr.sim->Record(kMotionGet, 1);
      rec[kMotionAreaAt] = 0x0F;
      nvr.sim->PutRecord(kMotionGet, rec);
      page->Refresh();
      page->Channels()->setCurrentIndex(1);
    }
    bool seen = false;
    OnModal([](QWidget* w) { return qobject_cast<CDlgLocale*>(w) != nullptr; },
            [&](QWidget* w) {
              auto* dlg = static_cast<CDlgLocale*>(w);
              seen = true;
              EXPECT_EQ(dlg->Channel(), 1);
              dlg->Button(MotionAreaEditor::kIdClear)->click();
              dlg->Button(ok ? MotionAreaEditor::kIdSet : MotionAreaEditor::kIdCancel)->click();
            });
    page->AreaButton()->click();
    EXPECT_TRUE(seen);
    const Bytes rec = Image(page->Motion(1));
    if (ok)
      EXPECT_TRUE(std::all_of(rec.begin() + 7, rec.begin() + 39, [](std::uint8_t b) { return b == 0; }));
    else
      EXPECT_EQ(rec[kMotionAreaAt], 0x0F);
  }
}

TEST_F(ChannelAlarmPage, RestoreSetsDefaultsOnThePageOnly) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<Page>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  std::vector<Bytes> motion, input;
  for (int ch = 0; ch < 4; ++ch) {
    motion.push_back(*nvr.sim->Record(kMotionGet, ch));
    input.push_back(*nvr.sim->Record(kInputGet, ch));
  }
  const auto commands = nvr.sim->Commands().size();
  page->RestoreButton()->click();
  EXPECT_EQ(nvr.sim->Commands().size(), commands);
  EXPECT_EQ(page->Enable()->currentIndex(), 0);
  EXPECT_EQ(page->OutputTime()->currentIndex(), 1);
  EXPECT_EQ(page->RecordTime()->currentIndex(), 1);
  // Restore, then Read: the device's values again.
  page->Refresh();
  EXPECT_EQ(page->Enable()->currentIndex(), 1);
  EXPECT_EQ(page->OutputTime()->currentIndex(), 4);

  // Restore, then Save: defaults on every channel; areas, plans, record and
  // pre-record flags as they were.
  page->RestoreButton()->click();
  page->Save();
  for (int ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE(ch);
    Bytes m = motion[static_cast<std::size_t>(ch)];
    m[5] = 0, m[6] = 0, m[216] = 0, m[234] = 0, m[236] = 0, m[241] = 0;
    EXPECT_EQ(*nvr.sim->Record(kMotionGet, ch), m);
    Bytes i = input[static_cast<std::size_t>(ch)];
    i[5] = 0, i[183] = 0, i[201] = 0, i[203] = 0, i[208] = 0;
    EXPECT_EQ(*nvr.sim->Record(kInputGet, ch), i);
  }
  const Bytes timing = *nvr.sim->Record(kTimingGet);
  EXPECT_EQ(timing[4], 0);
  EXPECT_EQ(timing[5], 1);
  EXPECT_EQ(timing[8], 0);
  EXPECT_EQ(timing[10], 1);
}

// Channel 1 copied to channels 2 and 3: nothing is sent until Save, which
// sends records that differ only in their channel byte.
TEST_F(ChannelAlarmPage, CopyOfChannelOneToTwoAndThree) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<Page>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  page->Sensitivity()->setCurrentIndex(3);  // an edit of channel 1 goes along
  const auto commands = nvr.sim->Commands().size();
  TickOnNextCopyPicker({1, 2});
  page->CopyButton()->click();
  EXPECT_EQ(nvr.sim->Commands().size(), commands);
  const Bytes channel4 = *nvr.sim->Record(kMotionGet, 3);
  page->Save();
  const auto motion = CommandsOf(nvr, kMotionSet);
  const auto input = CommandsOf(nvr, kInputSet);
  ASSERT_EQ(motion.size(), 4u);
  ASSERT_EQ(input.size(), 4u);
  for (const auto* sets : {&motion, &input})
    for (int ch = 1; ch <= 2; ++ch) {
      Bytes copy = (*sets)[static_cast<std::size_t>(ch)].request.payload;
      EXPECT_EQ(copy[4], ch);
      copy[4] = 0;
      EXPECT_EQ(copy, (*sets)[0].request.payload);
    }
  EXPECT_EQ(motion[0].request.payload[6], 3);
  EXPECT_NE(motion[3].request.payload, motion[0].request.payload);
  Bytes kept = channel4;
  kept[241] = 0;
  EXPECT_EQ(*nvr.sim->Record(kMotionGet, 3), kept);
  EXPECT_EQ(CommandsOf(nvr, kTimingSet).size(), 1u);
}

TEST_F(ChannelAlarmPage, ARefusedRecordEndsTheSave) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<Page>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  struct Case {
    std::uint32_t code;
    int channel;
    std::vector<std::uint32_t> sent;
  };
  const Case cases[] = {
      {kMotionSet, 2, {kMotionSet, kMotionSet, kMotionSet}},
      {kInputSet, 0, {kMotionSet, kMotionSet, kMotionSet, kMotionSet, kInputSet}},
      {kTimingSet, 0, {kMotionSet, kMotionSet, kMotionSet, kMotionSet, kInputSet, kInputSet, kInputSet, kInputSet,
                       kTimingSet}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    nvr.sim->ClearScripts();
    ipcsim::Script refuse = Refusal();
    if (c.code != kTimingSet) refuse.channel = c.channel;
    nvr.sim->SetScript(c.code, refuse);
    const auto from = nvr.sim->Commands().size();
    messages_.seen.clear();
    page->Save();
    EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVEFAILED"});
    EXPECT_EQ(SetOrder(nvr, from), c.sent);
  }
}

TEST_F(ChannelAlarmPage, NoChannelsSavesTheTimingOnly) {
  CameraUnderTest nvr({.nvr = true, .channels = 0});
  auto page = Make<Page>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->Channels()->count(), 0);
  EXPECT_TRUE(CommandsOf(nvr, kMotionGet).empty());
  page->CopyButton()->click();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_INVALIDCHANNEL"});
  const auto from = nvr.sim->Commands().size();
  messages_.seen.clear();
  page->Save();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(SetOrder(nvr, from), std::vector<std::uint32_t>{kTimingSet});
}

// A failed read says so once and keeps the records it could not replace;
// nothing is saved until every record was read.
TEST_F(ChannelAlarmPage, AFailedReadIsReportedOnce) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<Page>(nvr);
  nvr.sim->SetScript(kInputGet, Refusal(3));
  EXPECT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(Image(page->AlarmIn(3))[4], 0);  // still as made
  EXPECT_EQ(Image(page->AlarmIn(2))[5], nvr.sim->Record(kInputGet, 2)->at(5));
  messages_.seen.clear();
  page->Save();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(CommandsOf(nvr, kMotionSet).empty());
}

}  // namespace
}  // namespace palomer::test

// The copy-to-channels picker over DVRs of the simulator and a simulated
// camera: the boxes it lays out from the device's channel count, what clicks
// tick and count, and when its owner hears of it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "config/dvr/dlg_copy_channel_to.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"

namespace palomer::test {
namespace {

using config::CDlgCopyChannelTo;

// Drives the copy-to-channels picker with synthetic mouse clicks and checks its boxes, flags,
// count and notices. Open hands over session, worker and source channel and connects the listener
// before Prepare, which builds the boxes from the device's channel count. The listener turns a
// configNotify signal into a Notice while the signal is still being delivered, so the test sees
// what an owner could read at that moment. Notices and message boxes pile up in the fixture during
// a test, so a test with a second run clears them in between.
struct Notice {
  int code = 0, value = 0;
  std::array<std::int32_t, 16> ticked{};
  bool picker_open = false;
};

class CopyChannelTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgCopyChannelTo> Open(CDevice* dvr, int source) {
    auto picker = std::make_unique<CDlgCopyChannelTo>(&op_);
    picker->SetDvrSession(dvr);
    picker->SetWorker(&worker_);
    picker->SetSourceChannel(source);
    Listen(*picker);
    picker->Prepare();
    picker->show();
    return picker;
  }
  void Listen(CDlgCopyChannelTo& picker) {
    // The picker is also the context object, so the connection ends with it and the captured
    // pointer cannot dangle. Both ends live in one thread, so the lambda runs inside the emit,
    // before the picker carries on to close.
    QObject::connect(&picker, &CDlgCopyChannelTo::configNotify, &picker, [this, p = &picker](int code, int value) {
      notices_.push_back({code, value, p->Ticked(), p->isVisible()});
    });
  }
  static void Click(QAbstractButton* b) {
    // ASSERT_NE leaves just this helper when the button is missing; the calling test goes on after
    // recording the failure.
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  // The search is recursive and counts hidden boxes too, so boxes left behind by an earlier
  // Prepare would show up in the number.
  static int BoxCount(const CDlgCopyChannelTo& p) { return static_cast<int>(p.findChildren<QCheckBox*>().size()); }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
  std::vector<Notice> notices_;
};

TEST_F(CopyChannelTest, FourChannelsLieInOneRowWithTheSourceTickedAndGrey) {
  DvrUnderTest dvr(10, 4);
  // Channels count from 0 here, while the labels count from 1: source 2 is the box named CH3.
  auto picker = Open(dvr.session, 2);
  EXPECT_EQ(picker->windowTitle(), "IDS_STRSETCOPY");
  EXPECT_EQ(picker->Button(CDlgCopyChannelTo::kIdAll)->text(), "IDS_STRALLCHANNEL");
  EXPECT_EQ(picker->Button(CDlgCopyChannelTo::kIdApply)->text(), "IDS_STRAPPLY");
  EXPECT_EQ(picker->Button(CDlgCopyChannelTo::kIdCancel)->text(), "IDS_STR_MDAREA_CANCEL");
  EXPECT_EQ(picker->Button(CDlgCopyChannelTo::kIdAll)->geometry(), QRect(45, 18, picker->width() - 90, 23));
  ASSERT_EQ(BoxCount(*picker), 4);
  for (int i = 0; i < 4; ++i) {
    QCheckBox* box = picker->ChannelBox(i);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), QString::number(8000 + i));
    EXPECT_EQ(box->text(), QString("CH%1").arg(i + 1));
    EXPECT_EQ(box->geometry(), QRect(60 + 60 * i, 60, 42, 22));
    EXPECT_EQ(box->isChecked(), i == 2);
    EXPECT_EQ(box->isEnabled(), i != 2);
  }
  // The grey tick on the source is for show. Its flag stays 0, so picking single channels does not
  // name the source as a target of its own copy.
  EXPECT_EQ(picker->Ticked()[2], 0);
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(CopyChannelTest, NineChannelsMakeTwoRowsOfFive) {
  DvrUnderTest dvr(10, 9);
  auto picker = Open(dvr.session, 0);
  ASSERT_EQ(BoxCount(*picker), 9);
  // Box 4 ends the first row at x = 60 + 4 * 60 = 300. Box 5 starts again at x = 60, 25 pixels
  // lower, and box 8 is the fourth of that row at 60 + 3 * 60 = 240.
  EXPECT_EQ(picker->ChannelBox(4)->geometry(), QRect(300, 60, 42, 22));
  EXPECT_EQ(picker->ChannelBox(5)->geometry(), QRect(60, 85, 42, 22));
  EXPECT_EQ(picker->ChannelBox(8)->geometry(), QRect(240, 85, 42, 22));
}

// A click never unticks and every click counts; the owner reads the flags
// while the picker is still open.
TEST_F(CopyChannelTest, ClicksTickAndCountAndApplyNotifiesBeforeClosing) {
  DvrUnderTest dvr(10, 4);
  auto picker = Open(dvr.session, 2);
  Click(picker->ChannelBox(0));
  Click(picker->ChannelBox(0));
  EXPECT_TRUE(picker->ChannelBox(0)->isChecked());
  // Two clicks on one box give 2, so the count is no number of channels. An owner that wants the
  // targets has to read the flags.
  EXPECT_EQ(picker->TickCount(), 2);
  Click(picker->Button(CDlgCopyChannelTo::kIdApply));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].code, 0x707);
  EXPECT_EQ(notices_[0].value, 2);
  EXPECT_TRUE(notices_[0].picker_open);
  EXPECT_EQ(notices_[0].ticked[0], 1);
  EXPECT_EQ(notices_[0].ticked[1], 0);
  EXPECT_EQ(notices_[0].ticked[2], 0);
  EXPECT_EQ(picker->result(), QDialog::Accepted);
}

TEST_F(CopyChannelTest, AllTogglesEveryBoxAndSetsTheCount) {
  {
    DvrUnderTest dvr(10, 8);
    auto picker = Open(dvr.session, 3);
    Click(picker->Button(CDlgCopyChannelTo::kIdAll));
    Click(picker->Button(CDlgCopyChannelTo::kIdApply));
    ASSERT_EQ(notices_.size(), 1u);
    // The count leaves the source out, 8 - 1 = 7, yet the flags below are set for all eight boxes,
    // channel 3 included. After All, an owner cannot rely on the source's flag being 0.
    EXPECT_EQ(notices_[0].value, 7);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(notices_[0].ticked[static_cast<size_t>(i)], 1) << i;
    // Flags past the device's last channel stay 0, though the array has 16 places.
    EXPECT_EQ(notices_[0].ticked[8], 0);
  }
  notices_.clear();
  DvrUnderTest dvr(10, 4);
  auto picker = Open(dvr.session, 1);
  // The single click raises the count first, so the final 0 shows that All sets the count instead
  // of adding to it. The second All unticks the boxes except the source's.
  Click(picker->ChannelBox(0));
  Click(picker->Button(CDlgCopyChannelTo::kIdAll));
  Click(picker->Button(CDlgCopyChannelTo::kIdAll));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(picker->ChannelBox(i)->isChecked(), i == 1) << i;
  EXPECT_EQ(picker->TickCount(), 0);
  // With a count of 0 Apply still closes as accepted but emits nothing, so the result code alone
  // does not tell an owner that there is something to copy.
  Click(picker->Button(CDlgCopyChannelTo::kIdApply));
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(picker->result(), QDialog::Accepted);
}

TEST_F(CopyChannelTest, CancelNeverNotifies) {
  DvrUnderTest dvr(10, 4);
  auto picker = Open(dvr.session, 0);
  // One box is ticked so that the silence comes from Cancel and not from a count of 0.
  Click(picker->ChannelBox(3));
  Click(picker->Button(CDlgCopyChannelTo::kIdCancel));
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(picker->result(), QDialog::Rejected);
}

// Each run starts afresh from the count found then; a count the picker
// cannot show or a failed read keeps the count of the run before.
TEST_F(CopyChannelTest, RunsRebuildFromTheCountAndKeepItWhenTheReadFails) {
  DvrUnderTest dvr(10, 20);
  auto picker = Open(dvr.session, 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDCHANNEL"});
  // No earlier run exists whose count could be kept, so the refused 20 leaves 16 boxes.
  EXPECT_EQ(BoxCount(*picker), 16);

  messages_.seen.clear();
  DvrUnderTest small(10, 6);
  picker->SetDvrSession(small.session);
  picker->SetSourceChannel(5);
  // This click lands on the old set of 16 boxes, since a new session changes nothing until
  // Prepare. It leaves a tick and a count for Prepare to clear.
  Click(picker->ChannelBox(0));
  picker->Prepare();
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(BoxCount(*picker), 6);
  EXPECT_EQ(picker->TickCount(), 0);
  EXPECT_FALSE(picker->ChannelBox(0)->isChecked());
  EXPECT_TRUE(picker->ChannelBox(5)->isChecked());

  // With the simulator stopped the capability read fails, and the six boxes of the last good run
  // remain.
  small.sim->Stop();
  picker->Prepare();
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GETDEVCAPS"});
  EXPECT_EQ(BoxCount(*picker), 6);
}

TEST_F(CopyChannelTest, CameraKindTakesTheCameraSessionsCount) {
  CameraUnderTest nvr({.nvr = true, .channels = 7});
  CDlgCopyChannelTo picker(&op_);
  // The kind is set before Prepare and decides which session supplies the count. No DVR session
  // and no worker are given here.
  picker.SetKind(CDlgCopyChannelTo::kKindCamera);
  picker.SetCameraSession(nvr.session);
  picker.SetSourceChannel(6);
  picker.Prepare();
  EXPECT_EQ(BoxCount(picker), 7);
  EXPECT_TRUE(picker.ChannelBox(6)->isChecked());
  EXPECT_FALSE(picker.ChannelBox(6)->isEnabled());
  EXPECT_TRUE(messages_.seen.empty());
}

}  // namespace
}  // namespace palomer::test

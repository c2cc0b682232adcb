// The DVR video encoding page against the DVR simulator: the encoding
// budget on frame rate, resolution and copy, the save of both streams, and
// the video standard read again after the system page wrote it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/dvr/dlg_code_video_para.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "core/base/le_bytes.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgCodeVideoPara;
using Bytes = std::vector<std::uint8_t>;

constexpr int kFps = 12, kRate = 20, kResolution = 24;

class VideoParaTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgCodeVideoPara> Make(CDevice* session) {
    auto page = std::make_unique<CDlgCodeVideoPara>(config::PageContext{&op_, &worker_});
    page->resize(760, 560);
    page->SetSession(session);
    page->show();
    return page;
  }
  static void Enter(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
  }
  // Record stream of the simulator: channel c gets (fps, resolution code).
  static void SetRecordStream(DvrUnderTest& dvr, const std::vector<std::pair<int, int>>& channels) {
    auto e = dvr.sim->mctp().Stored("QZ_ZOPT_MEDIA_GetVideoAttr", "0");
    ASSERT_TRUE(e);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      le::PutS32(e->bytes.data() + c * 72 + kFps, channels[c].first);
      le::PutS32(e->bytes.data() + c * 72 + kResolution, channels[c].second);
    }
    dvr.sim->mctp().Store("QZ_ZOPT_MEDIA_GetVideoAttr", "0", *e);
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

// PAL, model 0x9612, 8 channels all CIF at 25 fps: the budget of 200 is full.
TEST_F(VideoParaTest, FullBudgetRefusesHigherRatesAndResolutions) {
  DvrUnderTest dvr(10, 8);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->ModelNumber(), 0x9612);
  EXPECT_EQ(page->Budget(), 200);
  EXPECT_EQ(page->ChannelList()->count(), 8);
  EXPECT_EQ(page->ChannelList()->itemText(7), "IDS_CHANNEL8");
  EXPECT_EQ(page->FrameRateEdit()->text(), "25");
  EXPECT_EQ(page->ResolutionList()->currentText(), "CIF");
  EXPECT_EQ(page->QualityList()->currentIndex(), 1);  // 512 is the CIF row's "better"
  EXPECT_EQ(page->NetFrameRateList()->currentText(), "10");
  EXPECT_EQ(page->NetBitRateList()->currentText(), "128k");
  EXPECT_EQ(page->NetFrameRateList()->count(), 21);  // 5..25

  page->ChannelList()->activated(1);
  Enter(page->FrameRateEdit(), "26");
  EXPECT_EQ(page->FrameRateEdit()->text(), "25");
  page->ResolutionList()->activated(1);
  EXPECT_EQ(page->ResolutionList()->currentText(), "CIF");
  EXPECT_EQ(MessageTexts(messages_), (std::vector<QString>{"26：IDS_INVALIDPARA", "IDS_MAXINFO CIF!"}));
  EXPECT_EQ(page->Field(0, 1, kResolution), 1);
}

TEST_F(VideoParaTest, BudgetNamesTheLargestRateThatFitsAndSaveSendsBothStreams) {
  DvrUnderTest dvr(10, 8);
  // Channel 0 D1 at 10 fps; the others load 150 together.
  SetRecordStream(dvr, {{10, 3}, {25, 1}, {25, 1}, {25, 1}, {25, 1}, {25, 1}, {25, 1}, {0, 1}});
  const Bytes network = dvr.sim->mctp().Stored("QZ_ZOPT_MEDIA_GetVideoAttr", "1")->bytes;
  Bytes record = dvr.sim->mctp().Stored("QZ_ZOPT_MEDIA_GetVideoAttr", "0")->bytes;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Enter(page->FrameRateEdit(), "13");
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MAXINFO 12!"});
  EXPECT_EQ(page->FrameRateEdit()->text(), "10");
  Enter(page->FrameRateEdit(), "12");
  page->QualityList()->activated(0);  // best D1 rate of the 0x9612 table
  messages_.seen.clear();
  dvr.sim->mctp().ClearLogs();
  QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_MEDIA_SetVideoAttr", "QZ_ZOPT_MEDIA_SetVideoAttr",
                                                       "QZ_ZOPT_DEV_SaveFlash"}));
  le::PutS32(record.data() + kFps, 12);
  le::PutS32(record.data() + kRate, 1536);
  EXPECT_EQ(dvr.sim->mctp().Stored("QZ_ZOPT_MEDIA_GetVideoAttr", "0")->bytes, record);
  EXPECT_EQ(dvr.sim->mctp().Stored("QZ_ZOPT_MEDIA_GetVideoAttr", "1")->bytes, network);

  // A failed first set stops the sequence.
  dvr.sim->mctp().PushScript({.return_code = "4"});
  messages_.seen.clear();
  dvr.sim->mctp().ClearLogs();
  QTest::mouseClick(page->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"});
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{"QZ_ZOPT_MEDIA_SetVideoAttr"});
}

TEST_F(VideoParaTest, CopyIsTestedAgainstTheBudget) {
  DvrUnderTest dvr(10, 8);
  struct Case {
    std::vector<std::pair<int, int>> channels;
    const char* message;  // null: copied
  };
  const Case cases[] = {
      {{{25, 3}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}, "IDS_MAXINFO 12!"},
      {{{25, 3}, {0, 1}, {0, 1}, {0, 1}, {25, 1}, {25, 1}, {25, 1}, {25, 1}}, "IDS_MAXINFO 6!"},
      {{{5, 3}, {0, 1}, {0, 1}, {0, 1}, {25, 1}, {25, 1}, {25, 1}, {25, 1}}, nullptr},
  };
  for (const Case& c : cases) {
    SetRecordStream(dvr, c.channels);
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    messages_.seen.clear();
    std::array<std::int32_t, 16> ticked{};
    ticked[1] = ticked[2] = ticked[3] = 1;
    page->CopyToChannels(ticked);
    if (c.message) {
      EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message});
      EXPECT_EQ(page->Field(0, 2, kFps), 0);
    } else {
      EXPECT_TRUE(messages_.seen.empty());
      for (int ch : {1, 2, 3}) {
        EXPECT_EQ(page->Field(0, ch, kFps), 5);
        EXPECT_EQ(page->Field(0, ch, kResolution), 3);
        EXPECT_EQ(page->Field(0, ch, 0), ch);
        EXPECT_EQ(page->Field(1, ch, 0), ch);
      }
    }
  }
}

// A channel at 0 fps whose resolution cannot fit names CIF, no division.
TEST_F(VideoParaTest, ZeroFrameRateAndTheVideoStandard) {
  DvrUnderTest dvr(10, 8);
  // The other channels alone load 201, above the budget of 200.
  SetRecordStream(dvr, {{0, 1}, {25, 3}, {25, 3}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}});
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  page->ResolutionList()->activated(2);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MAXINFO CIF!"});

  auto system = dvr.sim->mctp().Stored("QZ_ZOPT_SYS_GetSystemAttr");
  ASSERT_TRUE(system);
  system->bytes[4] = 1;  // NTSC
  dvr.sim->mctp().Store("QZ_ZOPT_SYS_GetSystemAttr", "", *system);
  page->UpdateVideoStandard();
  EXPECT_EQ(page->Budget(), 240);
  EXPECT_EQ(page->HighestFrameRate(), 30);

  // A failed read of the standard says so and assumes PAL.
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({.status = 500});
  page->UpdateVideoStandard();
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{QStringLiteral("VideoPara:获取系统制式失败，默认为PAL!")});
  EXPECT_EQ(page->Budget(), 200);
}

}  // namespace
}  // namespace palomer::test

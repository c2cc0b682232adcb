// What the DVR video page and channel alarm page tell an operator who reads
// English, when the device does not give what they asked: each message is
// made of the English texts, with no text of another language in it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <functional>
#include <memory>

#include "config/dvr/dlg_channel_alarm.h"
#include "config/dvr/dlg_code_video_para.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

// No letter of a script other than Latin (nor CJK punctuation).
bool LatinOnly(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0250) return false;
  return true;
}

QString About(const char* subject_key, const char* text_key) {
  return En(subject_key) + QStringLiteral(": ") + En(text_key);
}

class PageEnglishTextsTest : public ::testing::Test {
 protected:
  EnglishOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(PageEnglishTextsTest, TheVideoAndChannelAlarmPagesTellInEnglish) {
  DvrUnderTest dvr(10, 4);
  auto video = ShownPage<config::CDlgCodeVideoPara>(op_, worker_, dvr.session, {760, 560});
  auto alarm = ShownPage<config::CDlgChannelAlarm>(op_, worker_, dvr.session, {760, 420});
  ASSERT_EQ(video->LoadParams(), 0);
  ASSERT_EQ(alarm->LoadParams(), 0);
  ASSERT_TRUE(messages_.seen.empty());
  dvrsim::MctpService& device = dvr.sim->mctp();

  struct Case {
    const char* what;
    std::function<void()> act;  // pushes the device's answers, then acts on a page
    QString message;
  };
  const Case cases[] = {
      {"video page: the video standard not readable",
       [&] {
         device.PushScript({.status = 500});
         video->UpdateVideoStandard();
       },
       About("IDS_IPC_VIDEOSETTING", "IDS_MSGVIDEOSTANDARDPAL")},
      {"video page: a stream not readable",
       [&] {
         device.PushScript({.return_code = "3"});
         ClickButton(video->RefreshButton());
       },
       About("IDS_IPC_VIDEOSETTING", "IDS_MSGREFRESHFAILED")},
      {"channel alarm page: the video standard not readable for the area editor",
       [&] {
         device.PushScript({.return_code = "3"});
         ClickButton(alarm->AreaButton());
       },
       En("IDS_MSGGETVIDEOSTANDARDFAIL")},
      {"channel alarm page: the motion record not readable",
       [&] {
         device.PushScript({.status = 500});
         ClickButton(alarm->RefreshButton());
       },
       About("IDS_CHANNELALARM", "IDS_MSGREFRESHFAILED")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.seen.clear();
    c.act();
    const std::vector<QString> seen = MessageTexts(messages_);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.message);
    EXPECT_TRUE(LatinOnly(seen[0])) << seen[0].toStdString();
  }
}

}  // namespace
}  // namespace palomer::test

// The DVR video encoding page against the DVR simulator: the encoding
// budget on frame rate, resolution and copy (on devices within their budget
// and above it), the simulator's models starting within the budget the page
// computes for them, the save of both streams, the
// video standard read again after the system page wrote it, the devices
// whose channels share one resolution, the lists of model 0x9000 and of 16
// channels, Restore, a reply the device holds back, and the Copy button's
// run of the picker.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "config/dvr/dlg_code_video_para.h"
#include "config/dvr/dlg_copy_channel_to.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/le_bytes.h"
#include "devices/dvr_session.h"
#include "models_by_count.h"

namespace palomer::test {
namespace {

using config::CDlgCodeVideoPara;
using Bytes = std::vector<std::uint8_t>;

constexpr int kChannel = 0, kFps = 12, kControl = 16, kRate = 20, kResolution = 24;
constexpr int kRecordBytes = 72;

// A record of the simulator's stream `stream` (0 record, 1 network).
Bytes StreamRecords(DvrUnderTest& dvr, int stream) {
  auto e = dvr.sim->mctp().Stored("QZ_ZOPT_MEDIA_GetVideoAttr", std::to_string(stream));
  return e ? e->bytes : Bytes{};
}

std::int32_t At(const Bytes& records, int channel, int offset) {
  return le::GetS32(records.data() + channel * kRecordBytes + offset);
}

std::vector<QString> Items(const QComboBox* list) {
  std::vector<QString> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i));
  return out;
}

class VideoParaTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgCodeVideoPara> Make(CDevice* session, const OperatorContext* op = nullptr) {
    auto page = std::make_unique<CDlgCodeVideoPara>(config::PageContext{op ? op : &op_, &worker_});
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
  SetRecordStream(dvr, std::vector<std::pair<int, int>>(8, {25, 1}));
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
  EXPECT_EQ(page->Stream(0, 1).resolution, 1);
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
      EXPECT_EQ(page->Stream(0, 2).frame_rate, 0);
    } else {
      EXPECT_TRUE(messages_.seen.empty());
      for (int ch : {1, 2, 3}) {
        EXPECT_EQ(page->Stream(0, ch).frame_rate, 5);
        EXPECT_EQ(page->Stream(0, ch).resolution, 3);
        EXPECT_EQ(page->Stream(0, ch).channel, ch);
        EXPECT_EQ(page->Stream(1, ch).channel, ch);
      }
    }
  }
}

// A channel at 0 fps loads nothing at any resolution: on a device whose
// other channels alone load 201, above the budget of 200, its D1 keeps the
// load and is taken (no division by its frame rate).
TEST_F(VideoParaTest, ZeroFrameRateAndTheVideoStandard) {
  DvrUnderTest dvr(10, 8);
  SetRecordStream(dvr, {{0, 1}, {25, 3}, {25, 3}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}});
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  page->ResolutionList()->activated(2);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->Stream(0, 0).resolution, 3);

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
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"VideoPara:IDS_MSGVIDEOSTANDARDPAL"});
  EXPECT_EQ(page->Budget(), 200);
}

// Devices whose channels share one resolution: the list shows the last
// channel's, a choice sets every channel's, the budget does not apply, the
// network stream offers the low rates, and Restore makes every channel D1
// from the device's channel count and video standard.
TEST_F(VideoParaTest, SharedResolutionDevices) {
  struct Case {
    const char* name;
    std::uint8_t type, sub_type;
  } cases[] = {{"0x10009617", 150, 23}, {"0x08210001", 33, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.seen.clear();
    DvrUnderTest dvr(10, 4, [&](dvrsim::DvrSimConfig& config) {
      config.type = c.type;
      config.sub_type = c.sub_type;
    });
    ASSERT_NE(dvr.session, nullptr);
    // Channel 0 CIF at 10 fps, the others D1 at 25: 310 of a budget of 200.
    SetRecordStream(dvr, {{10, 1}, {25, 3}, {25, 3}, {25, 3}});
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(page->ResolutionList()->currentText(), "D1");
    EXPECT_EQ(Items(page->NetBitRateList()), (std::vector<QString>{"32k", "64k", "96k", "128k", "160k"}));
    Enter(page->FrameRateEdit(), "25");
    EXPECT_EQ(page->Stream(0, 0).frame_rate, 25);
    page->ResolutionList()->activated(1);  // HD1 for every channel
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(page->Stream(0, ch).resolution, 2) << ch;
    EXPECT_EQ(page->Stream(0, 0).bit_rate, 768);  // HD1 "better" of the 0x9612 rows
    EXPECT_TRUE(messages_.seen.empty());

    dvr.sim->mctp().ClearLogs();
    ClickButton(page->RestoreButton());
    EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_DEV_GetDevCaps", "QZ_ZOPT_SYS_GetSystemAttr"}));
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(page->Stream(0, ch).channel, ch);
      EXPECT_EQ(page->Stream(0, ch).resolution, 3);
      EXPECT_EQ(page->Stream(0, ch).bit_rate, 1024);
      EXPECT_EQ(page->Stream(0, ch).frame_rate, 25);
      EXPECT_EQ(page->Stream(1, ch).frame_rate, 5);
      EXPECT_EQ(page->Stream(1, ch).rate_control, 1);
      EXPECT_EQ(page->Stream(1, ch).bit_rate, 160);  // four channels
    }
    // Restore changes nothing on the device until Save.
    dvr.sim->mctp().ClearLogs();
    ClickButton(page->SaveButton());
    EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_MEDIA_SetVideoAttr", "QZ_ZOPT_MEDIA_SetVideoAttr",
                                                         "QZ_ZOPT_DEV_SaveFlash"}));
    const Bytes network = StreamRecords(dvr, 1);
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(At(StreamRecords(dvr, 0), ch, kResolution), 3);
      EXPECT_EQ(At(network, ch, kRate), 160);
    }
  }
}

// The lists that depend on the device: model 0x9000 names its first
// channel's resolutions "CIF, D1, HD" and has a budget of 400; a device of
// 16 channels streams at the low network rates.
TEST_F(VideoParaTest, ListsOfModel9000AndOfSixteenChannels) {
  struct Case {
    const char* model;
    int channels;
    std::vector<QString> first, second, rates;
    int budget;
  } cases[] = {
      {"36864", 8, {"CIF", "D1", "HD"}, {"CIF", "HD1", "D1"}, {"64k", "128k", "192k", "256k", "384k"}, 400},
      {"38418", 16, {"CIF", "HD1", "D1"}, {"CIF", "HD1", "D1"}, {"32k", "64k", "96k", "128k", "160k"}, 200},
      {"38418", 8, {"CIF", "HD1", "D1"}, {"CIF", "HD1", "D1"}, {"64k", "128k", "192k", "256k", "384k"}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.channels));
    DvrUnderTest dvr(10, c.channels, [&](dvrsim::DvrSimConfig& config) { config.model_number = c.model; });
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(page->Budget(), c.budget);
    EXPECT_EQ(Items(page->ResolutionList()), c.first);
    EXPECT_EQ(Items(page->NetBitRateList()), c.rates);
    page->ChannelList()->activated(1);
    EXPECT_EQ(Items(page->ResolutionList()), c.second);
    page->ChannelList()->activated(0);
    EXPECT_EQ(Items(page->ResolutionList()), c.first);
    // The list's last entry stands for the rate the network stream sends.
    page->NetBitRateList()->activated(4);
    EXPECT_EQ(page->Stream(1, 0).bit_rate, c.rates.back().chopped(1).toInt());
  }
}

// Restore on other devices: every channel CIF at 25 fps with the CIF
// "better" rate and its own number; the network stream and the device stay
// as they were until Save.
TEST_F(VideoParaTest, RestoreSetsEveryChannelToCif) {
  DvrUnderTest dvr(10, 4);
  SetRecordStream(dvr, {{10, 3}, {5, 2}, {0, 1}, {25, 1}});
  const Bytes network = StreamRecords(dvr, 1);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->RestoreButton());
  EXPECT_TRUE(RpcMethods(dvr).empty());
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->FrameRateEdit()->text(), "25");
  EXPECT_EQ(page->ResolutionList()->currentText(), "CIF");
  EXPECT_EQ(page->QualityList()->currentIndex(), 1);
  ClickButton(page->SaveButton());
  const Bytes record = StreamRecords(dvr, 0);
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(At(record, ch, kChannel), ch);
    EXPECT_EQ(At(record, ch, kResolution), 1);
    EXPECT_EQ(At(record, ch, kFps), 25);
    EXPECT_EQ(At(record, ch, kRate), 512);
  }
  EXPECT_EQ(StreamRecords(dvr, 1), network);
}

// While the device holds a reply, the page's thread runs its queued events
// and the page takes no click or key; the read completes once the reply
// comes, and then what was clicked and typed meanwhile is taken, in order.
TEST_F(VideoParaTest, AHeldReplyKeepsEventsRunningAndHoldsTheInputUntilItCame) {
  DvrUnderTest dvr(10, 4);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  auto gate = std::make_shared<dvrsim::ReplyGate>();
  dvr.sim->mctp().PushScript({.hold = gate});
  dvr.sim->mctp().ClearLogs();
  bool seen_held = false, busy = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (seen_held || gate->Held() == 0) return;
    seen_held = true;
    busy = worker_.Busy();
    ClickButton(page->SaveButton());
    QTest::keyClicks(page->FrameRateEdit(), "9");
    gate->Open();
  });
  watcher.start(10);
  ClickButton(page->RefreshButton());
  watcher.stop();
  EXPECT_TRUE(seen_held);
  EXPECT_TRUE(busy);
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_MEDIA_GetVideoAttr", "QZ_ZOPT_MEDIA_GetVideoAttr"}));
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->FrameRateEdit()->text(), "25");
  // Then Save, which sends what the refresh read, and the key.
  ASSERT_TRUE(WaitFor([&] { return !messages_.seen.empty() && page->FrameRateEdit()->text() != "25"; }));
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr),
            (std::vector<std::string>{"QZ_ZOPT_MEDIA_GetVideoAttr", "QZ_ZOPT_MEDIA_GetVideoAttr",
                                      "QZ_ZOPT_MEDIA_SetVideoAttr", "QZ_ZOPT_MEDIA_SetVideoAttr",
                                      "QZ_ZOPT_DEV_SaveFlash"}));
  EXPECT_TRUE(page->FrameRateEdit()->text().contains('9'));
}

// The Copy button runs the picker: the ticked channels get the current
// channel's settings of both streams while the picker is still open, each
// with its own number, and Save sends them.
TEST_F(VideoParaTest, CopyButtonRunsThePickerAndSaveSendsTheCopies) {
  DvrUnderTest dvr(10, 4);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Enter(page->FrameRateEdit(), "20");
  page->QualityList()->activated(0);
  page->NetFrameRateList()->activated(2);  // 7 fps
  const Bytes untouched_record = StreamRecords(dvr, 0);
  bool copied_while_open = false;
  OnModal([&](QWidget* w) { return w == page->Picker(); },
          [&](QWidget* w) {
            auto* picker = static_cast<config::CDlgCopyChannelTo*>(w);
            EXPECT_EQ(picker->SourceChannel(), 0);
            EXPECT_EQ(picker->ChannelCount(), 4);
            ClickButton(picker->ChannelBox(1));
            ClickButton(picker->ChannelBox(3));
            // Connected after the page: the page has copied when this runs.
            QObject::connect(picker, &config::CDlgCopyChannelTo::configNotify, page.get(), [&, picker] {
              copied_while_open = picker->isVisible() && page->Stream(0, 3).frame_rate == 20;
            });
            ClickButton(picker->Button(config::CDlgCopyChannelTo::kIdApply));
          });
  ClickButton(page->CopyButton());
  EXPECT_TRUE(copied_while_open);
  EXPECT_TRUE(messages_.seen.empty());
  for (int ch : {1, 3}) {
    EXPECT_EQ(page->Stream(0, ch).frame_rate, 20);
    EXPECT_EQ(page->Stream(0, ch).bit_rate, 768);  // CIF "best"
    EXPECT_EQ(page->Stream(1, ch).frame_rate, 7);
  }
  EXPECT_EQ(page->Stream(0, 2).frame_rate, 25);

  dvr.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  const Bytes record = StreamRecords(dvr, 0), network = StreamRecords(dvr, 1);
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(At(record, ch, kChannel), ch);
    EXPECT_EQ(At(network, ch, kChannel), ch);
  }
  // The copies equal channel 0's records but for their channel numbers.
  for (int ch : {1, 3})
    for (const Bytes* b : {&record, &network})
      EXPECT_TRUE(std::equal(b->begin() + 4, b->begin() + kRecordBytes, b->begin() + ch * kRecordBytes + 4)) << ch;
  EXPECT_TRUE(std::equal(record.begin() + 2 * kRecordBytes, record.begin() + 3 * kRecordBytes,
                         untouched_record.begin() + 2 * kRecordBytes));
}

// A device reporting 20 channels shows 16. After the window hands the page
// a second device whose read fails, Save sends that device nothing: no
// bytes of the first device reach it.
TEST_F(VideoParaTest, TwentyChannelsShowSixteenAndAFailedReadSendsNothing) {
  DvrUnderTest first(10, 20);
  auto page = Make(first.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->ChannelCount(), 16);
  EXPECT_EQ(page->ChannelList()->count(), 16);
  EXPECT_EQ(page->Stream(0, 15).channel, 15);
  EXPECT_TRUE(messages_.seen.empty());

  DvrUnderTest second(10, 4);
  page->ResetRecords();
  page->SetSession(second.session);
  second.sim->mctp().PushScript({});  // capabilities
  second.sim->mctp().PushScript({});  // device information
  second.sim->mctp().PushScript({});  // video standard
  second.sim->mctp().PushScript({.status = 500});
  second.sim->mctp().PushScript({.status = 500});
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"Video para:IDS_MSGREFRESHFAILED"});
  messages_.seen.clear();
  second.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(second).empty());
}

// The 16-channel model 0x9614: a budget of 400 on PAL. On a device within
// it an edit that raises the load above the budget is refused, naming the
// largest value that fits, and one that stays within it is taken. A device
// may report settings above the budget (16 channels at D1 and 25 fps load
// 1600): a change that lowers or keeps the load is taken, one that raises it
// is refused with what was changed, the load and the budget. Save sends what
// was taken, byte for byte.
TEST_F(VideoParaTest, BudgetOfDevicesWithinAndAboveIt) {
  constexpr int kChannels = 16;
  enum Edit { kFrameRate, kResolutionPosition, kCopyToChannels123 };
  struct Case {
    const char* name;
    std::pair<int, int> every;                       // (fps, resolution code) of every channel
    std::vector<std::array<int, 3>> except;          // channel, fps, resolution code
    int channel;                                     // the one shown and edited
    Edit edit;
    int value;                                       // frame rate or resolution list position
    std::string message;                             // empty: taken
    std::vector<std::pair<int, std::int32_t>> sets;  // record fields the edit changes (offset, value)
  };
  const std::string too_large = En("IDS_MAXINFO").toStdString();
  const std::string rule = "\nThe load is each channel's record frame rate times 1 for CIF, 2 for HD1 or 4 for D1, summed "
                       "over the channels. A change that lowers it is taken.";
  const Case cases[] = {
      // Within the budget: the others load 375.
      {"within, D1 at 6 fps loads 399", {25, 1}, {{0, 5, 3}}, 0, kFrameRate, 6, "", {{kFps, 6}}},
      {"within, D1 at 7 fps would load 403", {25, 1}, {{0, 5, 3}}, 0, kFrameRate, 7, too_large + " 6!", {}},
      // 512 kbit/s is the CIF row's "better": HD1 "better" is 768.
      {"within, HD1 at 10 fps loads 395", {25, 1}, {{0, 10, 1}}, 0, kResolutionPosition, 1, "",
       {{kResolution, 2}, {kRate, 768}}},
      {"within, D1 at 10 fps would load 415", {25, 1}, {{0, 10, 1}}, 0, kResolutionPosition, 2, too_large + " HD1!",
       {}},
      // Above the budget.
      {"above, the rate the device reported", {25, 3}, {}, 0, kFrameRate, 25, "", {}},
      {"above, a lower rate", {25, 3}, {}, 0, kFrameRate, 10, "", {{kFps, 10}}},
      // 512 kbit/s is below the D1 row: "normal", CIF "normal" is 384.
      {"above, CIF", {25, 3}, {}, 0, kResolutionPosition, 0, "", {{kResolution, 1}, {kRate, 384}}},
      {"above, a higher rate", {25, 3}, {{3, 20, 3}}, 3, kFrameRate, 25,
       "Record frame rate of channel 4: not taken. It would raise the encoding load from 1580 to 1600, and the "
       "device's settings are already above its model's budget of 400." + rule,
       {}},
      {"above, a higher resolution", {25, 3}, {{1, 25, 1}}, 1, kResolutionPosition, 1,
       "Record resolution of channel 2: not taken. It would raise the encoding load from 1525 to 1550, and the "
       "device's settings are already above its model's budget of 400." + rule,
       {}},
      {"above, copying a CIF channel", {25, 3}, {{0, 25, 1}}, 0, kCopyToChannels123, 0, "", {}},
      {"above, copying a D1 channel onto CIF ones", {25, 3}, {{1, 25, 1}, {2, 25, 1}, {3, 25, 1}}, 0,
       kCopyToChannels123, 0,
       "Copy of channel 1 to other channels: not taken. It would raise the encoding load from 1375 to 1600, and "
       "the device's settings are already above its model's budget of 400." + rule,
       {}},
  };
  EnglishOperator english{"Admin", 0x3FF, "/tmp/"};
  DvrUnderTest dvr(10, kChannels, [](dvrsim::DvrSimConfig& config) { config.model_number = "38420"; });
  const Bytes seed = StreamRecords(dvr, 0), network = StreamRecords(dvr, 1);
  ASSERT_EQ(seed.size(), std::size_t{kChannels} * kRecordBytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes device = seed;
    for (int ch = 0; ch < kChannels; ++ch) {
      le::PutS32(device.data() + ch * kRecordBytes + kFps, c.every.first);
      le::PutS32(device.data() + ch * kRecordBytes + kResolution, c.every.second);
    }
    for (const auto& [ch, fps, code] : c.except) {
      le::PutS32(device.data() + ch * kRecordBytes + kFps, fps);
      le::PutS32(device.data() + ch * kRecordBytes + kResolution, code);
    }
    dvr.sim->mctp().Store("QZ_ZOPT_MEDIA_GetVideoAttr", "0", {device, kChannels});
    dvr.sim->mctp().Store("QZ_ZOPT_MEDIA_GetVideoAttr", "1", {network, kChannels});
    auto page = Make(dvr.session, &english);
    ASSERT_EQ(page->LoadParams(), 0);
    ASSERT_EQ(page->Budget(), 400);
    messages_.seen.clear();
    page->ChannelList()->setCurrentIndex(c.channel);
    page->ChannelList()->activated(c.channel);
    if (c.edit == kFrameRate) Enter(page->FrameRateEdit(), QString::number(c.value));
    if (c.edit == kResolutionPosition) {
      page->ResolutionList()->setCurrentIndex(c.value);
      page->ResolutionList()->activated(c.value);
    }
    if (c.edit == kCopyToChannels123) {
      std::array<std::int32_t, 16> ticked{};
      ticked[1] = ticked[2] = ticked[3] = 1;
      page->CopyToChannels(ticked);
    }
    std::vector<std::string> shown;
    for (const QString& text : MessageTexts(messages_)) shown.push_back(text.toStdString());
    EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});

    Bytes sent = device, sent_network = network;
    for (const auto& [offset, value] : c.sets) le::PutS32(sent.data() + c.channel * kRecordBytes + offset, value);
    if (c.edit == kCopyToChannels123 && c.message.empty())
      for (int ch : {1, 2, 3}) {
        std::copy_n(device.begin(), kRecordBytes, sent.begin() + ch * kRecordBytes);
        le::PutS32(sent.data() + ch * kRecordBytes + kChannel, ch);
      }
    // A refused edit leaves the page showing what it holds.
    if (c.edit == kFrameRate) {
      EXPECT_EQ(page->FrameRateEdit()->text(), QString::number(At(sent, c.channel, kFps)));
    } else if (c.edit == kResolutionPosition) {
      EXPECT_EQ(page->ResolutionList()->currentIndex(), At(sent, c.channel, kResolution) - 1);
    }
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    ClickButton(page->SaveButton());
    EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_MEDIA_SetVideoAttr", "QZ_ZOPT_MEDIA_SetVideoAttr",
                                                         "QZ_ZOPT_DEV_SaveFlash"}));
    EXPECT_EQ(StreamRecords(dvr, 0), sent);
    EXPECT_EQ(StreamRecords(dvr, 1), sent_network);
  }
}

// Every model the DVR simulator offers starts within the budget the page
// computes for it, and every channel takes its own frame rate again: the
// program's model of each channel count (the 16-channel one at CIF and
// 25 fps on every channel, all its budget of 400), and the library's default
// model number with several channel counts, beside the models of the
// smallest and a large budget.
TEST_F(VideoParaTest, SimulatorModelsStartWithinTheirBudget) {
  struct Model {
    std::string name;
    int channels;
    std::uint8_t type, sub_type;
    std::string number;
  };
  std::vector<Model> models;
  for (const dvrsim::ModelOfCount& m : dvrsim::ModelsByCount())
    models.push_back({"program, " + std::to_string(m.channels), m.channels, m.type, m.sub_type, m.model_number});
  const dvrsim::DvrSimConfig plain;
  for (int channels : {4, 8, 9, 16})
    models.push_back({"library, " + std::to_string(channels), channels, plain.type, plain.sub_type, plain.model_number});
  models.push_back({"0x1513, 16", 16, plain.type, plain.sub_type, "5395"});
  models.push_back({"0x9000, 8", 8, plain.type, plain.sub_type, "36864"});
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    DvrUnderTest dvr(10, m.channels, [&](dvrsim::DvrSimConfig& config) {
      config.type = m.type;
      config.sub_type = m.sub_type;
      config.model_number = m.number;
    });
    ASSERT_NE(dvr.session, nullptr);
    messages_.seen.clear();
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_TRUE(messages_.seen.empty());
    ASSERT_EQ(page->ChannelCount(), m.channels);
    long long load = 0;
    for (int c = 0; c < m.channels; ++c)
      load += page->Stream(0, c).frame_rate * CDlgCodeVideoPara::Weight(page->Stream(0, c).resolution);
    EXPECT_GT(load, 0);
    EXPECT_LE(load, page->Budget());
    for (int c = 0; c < m.channels; ++c) {
      page->ChannelList()->setCurrentIndex(c);
      page->ChannelList()->activated(c);
      Enter(page->FrameRateEdit(), page->FrameRateEdit()->text());
    }
    EXPECT_TRUE(messages_.seen.empty());
    if (m.channels == 16 && m.name.rfind("program", 0) == 0) {
      EXPECT_EQ(page->Budget(), 400);
      for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(page->Stream(0, c).frame_rate, 25) << c;
        EXPECT_EQ(page->Stream(0, c).resolution, 1) << c;
      }
    }
  }
}

}  // namespace
}  // namespace palomer::test

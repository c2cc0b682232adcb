// The DVR system page against the DVR simulator: what it shows of the
// system and daylight records on the device shapes, the rule lists' states,
// edits and Save with the window's notice between the two writes, Restore,
// values no list stands for, failed reads and writes; and, in the window,
// the video page reading the standard again between the two writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "config/dlg_remote_setup.h"
#include "config/dvr/dlg_system_setting.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::test {
namespace {

using config::CDlgSystemSetting;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSystem = "QZ_ZOPT_SYS_GetSystemAttr";
constexpr const char* kDaylight = "QZ_ZOPT_SYS_GetDaylightAttr";
const std::vector<std::string> kSaveCalls = {"QZ_ZOPT_SYS_SetSystemAttr", "QZ_ZOPT_SYS_SetDaylightAttr",
                                             "QZ_ZOPT_DEV_SaveFlash"};

// A DVR whose session has the stream type of the device sub-type.
std::function<void(dvrsim::DvrSimConfig&)> SubType(int sub_type) {
  return [=](dvrsim::DvrSimConfig& c) { c.sub_type = static_cast<std::uint8_t>(sub_type); };
}

class SystemSettingTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgSystemSetting> Make(CDevice* session) {
    auto page = std::make_unique<CDlgSystemSetting>(config::PageContext{&op_, &worker_});
    page->resize(900, 520);
    page->SetSession(session);
    page->show();
    QObject::connect(page.get(), &config::CConfigPage::configNotify, page.get(), [this](int code, int value) {
      notices_.push_back({code, value});
      if (dvr_) calls_at_notice_ = RpcMethods(*dvr_);
    });
    return page;
  }
  static void Pick(CDlgSystemSetting& page, int id, int position) {
    QComboBox* list = page.List(id);
    list->setCurrentIndex(position);
    emit list->activated(position);
  }
  void Save(CDlgSystemSetting& page, DvrUnderTest& dvr) {
    messages_.seen.clear();
    notices_.clear();
    calls_at_notice_.clear();
    dvr.sim->mctp().ClearLogs();
    dvr_ = &dvr;
    ClickButton(page.SaveButton());
  }
  static bool RulesEnabled(CDlgSystemSetting& page, bool enabled) {
    for (int id : {CDlgSystemSetting::kIdStartWeek, CDlgSystemSetting::kIdStartMonth, CDlgSystemSetting::kIdStartHour,
                   CDlgSystemSetting::kIdEndWeek, CDlgSystemSetting::kIdEndMonth, CDlgSystemSetting::kIdEndHour})
      if (page.List(id)->isEnabled() != enabled) return false;
    return true;
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
  std::vector<std::pair<int, int>> notices_;
  std::vector<std::string> calls_at_notice_;
  DvrUnderTest* dvr_ = nullptr;
};

// The seeded device: English, PAL, daylight saving on with a custom rule.
// Two edits change exactly their bytes; the time zone and rule mode go back
// as read; the window hears of the standard after the system write only.
TEST_F(SystemSettingTest, EditSaveChangesExactlyTheEditedBytes) {
  DvrUnderTest dvr;
  const Bytes system = StoredRecord(dvr, kSystem), daylight = StoredRecord(dvr, kDaylight);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdLanguage)->currentText(), "IDS_ENGLISH");
  EXPECT_FALSE(page->List(CDlgSystemSetting::kIdLanguage)->isEnabled());
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdDaylight)->currentIndex(), 1);
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdStartMonth)->currentText(), "IDS_STRMARCH");
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdStartWeek)->currentText(), "IDS_STRSECOND");
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdStartHour)->currentText(), "02:00");
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdEndWeek)->currentText(), "IDS_STRFIFTH");
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdEndHour)->count(), 24);
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdEndHour)->itemText(23), "23:00");
  EXPECT_TRUE(RulesEnabled(*page, true));
  // The daylight title has room for its caption (here the text key), so it
  // shows at the page's size; the system title's key is wider than its
  // place and is drawn smaller.
  CLabel* title = page->findChild<CLabel*>("535");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->FontName(), "IDS_FONTMSSHELLDLG");
  EXPECT_EQ(title->FontHeight(), -15);
  CLabel* narrow = page->findChild<CLabel*>("525");
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->FontName(), "IDS_FONTMSSHELLDLG");
  EXPECT_GT(narrow->FontHeight(), -15);
  EXPECT_LE(narrow->fontMetrics().horizontalAdvance(narrow->text()), narrow->width());
  EXPECT_EQ(page->SaveButton()->geometry(), QRect(3 * (900 / 5 + 2) + 94, 520 - 58, 90, 30));

  Pick(*page, CDlgSystemSetting::kIdStartMonth, 3);
  Pick(*page, CDlgSystemSetting::kIdEndHour, 22);
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), kSaveCalls);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0], std::make_pair(config::kCfgNotifyVideoStandard, 0));
  EXPECT_EQ(calls_at_notice_, std::vector<std::string>{"QZ_ZOPT_SYS_SetSystemAttr"});
  Bytes want = daylight;
  want[2] = 3;
  want[7] = 22;
  EXPECT_EQ(StoredRecord(dvr, kDaylight), want);
  EXPECT_EQ(StoredRecord(dvr, kSystem), system);
}

// The mains frequency on one device type, the greyed video standard on the
// others (also the neighbouring code).
TEST_F(SystemSettingTest, StandardOrMainsFrequencyByStreamType) {
  struct Case {
    int sub_type;
    std::uint32_t stream_type;
    const char* caption;
    QString first, second;
    bool enabled;
  };
  const Case cases[] = {{26, 0x0501961A, "IDS_POWER", "50 HZ", "60 HZ", true},
                        {16, 0x05019610, "IDS_TVMODE", "PAL", "NTSC", false},
                        {2, 0x02079602, "IDS_TVMODE", "PAL", "NTSC", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub_type);
    DvrUnderTest dvr(10, 4, SubType(c.sub_type));
    ASSERT_EQ(dvr.session->GetStreamTypeCode(), c.stream_type);
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    QComboBox* standard = page->List(CDlgSystemSetting::kIdStandard);
    EXPECT_EQ(page->StandardLabel()->text(), c.caption);
    ASSERT_EQ(standard->count(), 2);
    EXPECT_EQ(standard->itemText(0), c.first);
    EXPECT_EQ(standard->itemText(1), c.second);
    EXPECT_EQ(standard->currentIndex(), 0);
    EXPECT_EQ(standard->isEnabled(), c.enabled);
    if (!c.enabled) continue;
    Pick(*page, CDlgSystemSetting::kIdStandard, 1);
    const Bytes before = StoredRecord(dvr, kSystem);
    Save(*page, dvr);
    Bytes want = before;
    le::PutS32(want.data() + 4, 1);
    EXPECT_EQ(StoredRecord(dvr, kSystem), want);
  }
}

// The rule lists follow daylight saving on and the device's rule mode;
// switching off greys them and keeps their values.
TEST_F(SystemSettingTest, RuleListsOnlyWhenOnAndCustom) {
  struct Case {
    std::uint8_t on, mode;
    bool enabled;
  };
  const Case cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.on) << "/" << int(c.mode));
    DvrUnderTest dvr;
    Bytes daylight = StoredRecord(dvr, kDaylight);
    daylight[0] = c.on;
    daylight[1] = c.mode;
    dvr.sim->mctp().Store(kDaylight, "", {daylight, 1});
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_TRUE(RulesEnabled(*page, c.enabled));
    // Turning it on enables the rules only with a custom rule; the rule
    // mode goes back as read.
    Pick(*page, CDlgSystemSetting::kIdDaylight, 1);
    EXPECT_TRUE(RulesEnabled(*page, c.mode == 1));
    Pick(*page, CDlgSystemSetting::kIdDaylight, 0);
    EXPECT_TRUE(RulesEnabled(*page, false));
    EXPECT_EQ(page->List(CDlgSystemSetting::kIdStartMonth)->currentText(), "IDS_STRMARCH");
    Save(*page, dvr);
    Bytes want = daylight;
    want[0] = 0;
    EXPECT_EQ(StoredRecord(dvr, kDaylight), want);
  }
}

// Restore default switches daylight saving off on the page only; Refresh
// shows the device's value again. Values no list item stands for show no
// selection and go back unchanged.
TEST_F(SystemSettingTest, RestoreAndValuesOutsideTheLists) {
  DvrUnderTest dvr;
  Bytes daylight = StoredRecord(dvr, kDaylight), system = StoredRecord(dvr, kSystem);
  daylight[2] = 15;   // month
  daylight[7] = 24;   // hour
  le::PutS32(system.data() + 0, 9);   // language
  le::PutS32(system.data() + 4, -1);  // standard
  dvr.sim->mctp().Store(kDaylight, "", {daylight, 1});
  dvr.sim->mctp().Store(kSystem, "", {system, 1});
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  for (int id : {CDlgSystemSetting::kIdStartMonth, CDlgSystemSetting::kIdEndHour, CDlgSystemSetting::kIdLanguage,
                 CDlgSystemSetting::kIdStandard})
    EXPECT_EQ(page->List(id)->currentIndex(), -1) << id;

  dvr.sim->mctp().ClearLogs();
  ClickButton(page->RestoreButton());
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdDaylight)->currentIndex(), 0);
  EXPECT_TRUE(RulesEnabled(*page, false));
  EXPECT_TRUE(RpcMethods(dvr).empty());
  ClickButton(page->RefreshButton());
  EXPECT_EQ(page->List(CDlgSystemSetting::kIdDaylight)->currentIndex(), 1);
  EXPECT_TRUE(messages_.seen.empty());

  ClickButton(page->RestoreButton());
  Save(*page, dvr);
  daylight[0] = 0;
  EXPECT_EQ(StoredRecord(dvr, kDaylight), daylight);
  EXPECT_EQ(StoredRecord(dvr, kSystem), system);
}

// A failed write stops the series with the failure text; the notice goes
// only after the system record was written.
TEST_F(SystemSettingTest, FailedWriteStopsTheSeries) {
  struct Case {
    std::size_t failing;  // the call that fails
    const char* code;
  };
  const Case cases[] = {{0, "-1"}, {1, "3"}, {2, "-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    DvrUnderTest dvr;
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    dvr.sim->mctp().ClearLogs();
    for (std::size_t i = 0; i < c.failing; ++i) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript({.return_code = c.code});
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"});
    EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>(kSaveCalls.begin(), kSaveCalls.begin() + c.failing + 1));
    EXPECT_EQ(notices_.size(), c.failing == 0 ? 0u : 1u);
  }
}

// One box for a refresh that failed, whichever read failed; nothing is
// written until both records were read.
TEST_F(SystemSettingTest, FailedReadsReportOnceAndBlockSave) {
  struct Case {
    std::vector<dvrsim::MctpSimScript> scripts;  // daylight read, then system read
  };
  const Case cases[] = {{{{.return_code = "-1"}}}, {{{}, {.return_code = "5"}}}, {{{.status = 500}, {.status = 500}}}};
  for (const Case& c : cases) {
    messages_.seen.clear();
    DvrUnderTest dvr;
    const Bytes daylight = StoredRecord(dvr, kDaylight);
    auto page = Make(dvr.session);
    for (const auto& s : c.scripts) dvr.sim->mctp().PushScript(s);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"System Setting:IDS_MSGREFRESHFAILED"});
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
    EXPECT_TRUE(RpcMethods(dvr).empty());
    // A later good refresh makes the page whole.
    messages_.seen.clear();
    ClickButton(page->RefreshButton());
    EXPECT_TRUE(messages_.seen.empty());
    Save(*page, dvr);
    EXPECT_EQ(RpcMethods(dvr), kSaveCalls);
    EXPECT_EQ(StoredRecord(dvr, kDaylight), daylight);
  }

  // Without the capability bit of value 8 there is no Save and no Restore.
  DvrUnderTest reader(9, 4, [](dvrsim::DvrSimConfig& c) { c.capability = 0x17; });
  auto read_only = Make(reader.session);
  ASSERT_EQ(read_only->LoadParams(), 0);
  EXPECT_FALSE(read_only->SaveButton()->isVisible());
  EXPECT_FALSE(read_only->RestoreButton()->isVisible());
  EXPECT_TRUE(read_only->RefreshButton()->isVisible());
  auto none = Make(nullptr);
  EXPECT_EQ(none->LoadParams(), -1);
  EXPECT_EQ(none->RefreshParams(0), -1);
}

// In the window: the system page's Save makes the video page read the
// system record again between the system and the daylight writes.
TEST_F(SystemSettingTest, WindowVideoPageRereadsTheStandardBetweenTheWrites) {
  DvrUnderTest dvr;
  ConfigLists lists;
  lists.AddProject(10, "Project A");
  lists.AddDevice(1, 10, kDeviceKindDvr, "dvr", dvr.session);
  config::CDlgRemoteSetup window(op_, &lists.lists.areas, &lists.lists.devices);
  window.show();
  window.Tree()->setCurrentItem(window.Tree()->FindItem(kItemDevice, 1));
  ASSERT_TRUE(window.Loaded(config::kSetDvr, 0));
  window.SelectDvrPage(10);
  auto* page = dynamic_cast<CDlgSystemSetting*>(window.SlotPage(config::kSetDvr, 10));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isVisible());
  messages_.seen.clear();
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_SYS_SetSystemAttr", "QZ_ZOPT_SYS_GetSystemAttr",
                                                        "QZ_ZOPT_SYS_SetDaylightAttr", "QZ_ZOPT_DEV_SaveFlash"}));
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
}

}  // namespace
}  // namespace palomer::test

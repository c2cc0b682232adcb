// The DVR SMS page against the DVR simulator: read, edit, save, read again;
// full fields without a closing zero; refused texts; lists without a
// selection; the password scrambled as the program's settings say; Restore
// with the program's default password; failed reads and writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "config/dvr/dlg_sms_setting.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/password_decoder.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgSmsSetting;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSms = "QZ_ZOPT_NETSMS_GetAttr";
const std::vector<std::string> kSaveCalls = {"QZ_ZOPT_NETSMS_SetAttr", "QZ_ZOPT_DEV_SaveFlash"};

class SmsSettingTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgSmsSetting> Make(CDevice* session, ScramblerSettings scrambler = {},
                                       config::PageSettings settings = {}) {
    auto page = std::make_unique<CDlgSmsSetting>(config::PageContext{&op_, &worker_, scrambler, settings});
    page->resize(700, 500);
    page->SetSession(session);
    page->show();
    return page;
  }
  void Save(CDlgSmsSetting& page, DvrUnderTest& dvr) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    ClickButton(page.SaveButton());
  }
  static QLineEdit* Edit(CDlgSmsSetting& page, int id) { return page.TextEdit(id); }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(SmsSettingTest, EditSaveReadChangesExactlyTheEditedFields) {
  DvrUnderTest dvr;
  const Bytes seeded = StoredRecord(dvr, kSms);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->OnOffList()->currentIndex(), 1);
  EXPECT_EQ(page->IntervalList()->currentText(), "IDS_HALFMINUTE");
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdUser)->text(), "smsuser");
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdPassword)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdPassword)->text(), "smspass1");
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdPhone2)->text(), "13800000002");
  EXPECT_TRUE(Edit(*page, CDlgSmsSetting::kIdPhone3)->isEnabled());
  EXPECT_EQ(page->SaveButton()->geometry(), QRect(3 * (700 / 5 + 2) + 94, 500 - 58, 90, 30));
  EXPECT_EQ(page->SaveButton()->objectName(), "715");

  // A 30-digit number: the edit takes its first 24, which fill the field
  // without a closing zero.
  const std::string digits30 = "123456789012345678901234567890";
  Edit(*page, CDlgSmsSetting::kIdPhone3)->setText(QString::fromStdString(digits30));
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdPhone3)->text().toStdString(), digits30.substr(0, 24));
  page->IntervalList()->setCurrentIndex(4);
  Edit(*page, CDlgSmsSetting::kIdUser)->setText("guard");
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), kSaveCalls);
  Bytes want = seeded;
  want[1] = 4;
  PutFieldText(want, 8, 24, "guard");
  PutFieldText(want, 104, 24, digits30.substr(0, 24));
  EXPECT_EQ(StoredRecord(dvr, kSms), want);

  auto again = Make(dvr.session);
  ASSERT_EQ(again->LoadParams(), 0);
  EXPECT_EQ(Edit(*again, CDlgSmsSetting::kIdPhone3)->text().toStdString(), digits30.substr(0, 24));
  EXPECT_EQ(again->IntervalList()->currentText(), "IDS_STRTHREEMIN");

  // Off greys the fields but keeps their texts, and Save sends them.
  again->OnOffList()->setCurrentIndex(0);
  for (int id : {CDlgSmsSetting::kIdUser, CDlgSmsSetting::kIdPassword, CDlgSmsSetting::kIdPhone1})
    EXPECT_FALSE(Edit(*again, id)->isEnabled()) << id;
  EXPECT_FALSE(again->IntervalList()->isEnabled());
  EXPECT_EQ(Edit(*again, CDlgSmsSetting::kIdUser)->text(), "guard");
  Save(*again, dvr);
  want[0] = 0;
  EXPECT_EQ(StoredRecord(dvr, kSms), want);
}

// A text over 24 bytes in the device's encoding is refused and nothing is
// sent; a list without a selection keeps the device's byte.
TEST_F(SmsSettingTest, RefusedTextsAndListsWithoutSelection) {
  DvrUnderTest dvr;
  Bytes stored = StoredRecord(dvr, kSms);
  stored[0] = 7;
  stored[1] = 9;
  dvr.sim->mctp().Store(kSms, "", {stored, 1});
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->OnOffList()->currentIndex(), -1);
  EXPECT_EQ(page->IntervalList()->currentIndex(), -1);
  struct Case {
    int id;
    QString text;
    bool taken;
  };
  const Case cases[] = {
      {CDlgSmsSetting::kIdUser, QString(13, QChar(0x4E3B)), false},  // 26 bytes
      {CDlgSmsSetting::kIdPassword, QString(13, QChar(0x4E3B)), false},
      {CDlgSmsSetting::kIdPhone1, QString(12, QChar(0x4E3B)) + "1", false},
      {CDlgSmsSetting::kIdPhone2, QString(12, QChar(0x4E3B)), true},  // 24 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Bytes before = StoredRecord(dvr, kSms);
    const auto record = page->Record();
    const QString old = Edit(*page, c.id)->text();
    Edit(*page, c.id)->setText(c.text);
    Save(*page, dvr);
    if (c.taken) {
      EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
      const Bytes now = StoredRecord(dvr, kSms);
      EXPECT_EQ(now[0], 7);
      EXPECT_EQ(now[1], 9);
      EXPECT_EQ(now[103], 0xF7);  // the last of 24 bytes, no closing zero
    } else {
      EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDPARA"});
      EXPECT_TRUE(RpcMethods(dvr).empty());
      EXPECT_EQ(StoredRecord(dvr, kSms), before);
      EXPECT_EQ(page->Record(), record);
      Edit(*page, c.id)->setText(old);
    }
  }
}

// The program's scrambler settings: shown unscrambled, sent scrambled (the
// encoded text without its closing zero); a plain session shows and sends
// the password as typed.
TEST_F(SmsSettingTest, PasswordScrambledOnlyForScrambledSessions) {
  const ScramblerSettings settings{"zq81x", 0x90};
  for (bool scrambled : {true, false}) {
    SCOPED_TRACE(scrambled);
    DvrUnderTest dvr;
    dvr.session->SetPasswordScrambled(scrambled);
    Bytes stored = StoredRecord(dvr, kSms);
    const std::string device_form = scrambled ? PasswordDEcoder(0x90).Encode("smspass1", "zq81x") : "smspass1";
    PutFieldText(stored, 32, 24, device_form.c_str());
    dvr.sim->mctp().Store(kSms, "", {stored, 1});
    auto page = Make(dvr.session, settings);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdPassword)->text(), "smspass1");
    Edit(*page, CDlgSmsSetting::kIdPassword)->setText("Pass-1234");
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
    const std::string sent = scrambled ? PasswordDEcoder(0x90).Encode("Pass-1234", "zq81x") : "Pass-1234";
    Bytes want = stored;
    PutFieldText(want, 32, 24, sent.c_str());
    EXPECT_EQ(StoredRecord(dvr, kSms), want);
  }
}

// Restore puts the defaults into the controls only (the password from the
// program's settings); Refresh shows the device again, Save sends them.
TEST_F(SmsSettingTest, RestoreDefaultsWithTheProfilesPassword) {
  EXPECT_EQ(config::PageSettings().sms_default_password, "TwMpRkaZoEfLqXv");
  DvrUnderTest dvr;
  const Bytes seeded = StoredRecord(dvr, kSms);
  auto page = Make(dvr.session, {}, config::PageSettings{"Zk4-profile"});
  ASSERT_EQ(page->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->RestoreButton());
  EXPECT_EQ(page->OnOffList()->currentIndex(), 0);
  EXPECT_EQ(page->IntervalList()->currentText(), "IDS_ONEMINUTE");
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdUser)->text(), "Default");
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdPassword)->text(), "Zk4-profile");
  EXPECT_TRUE(Edit(*page, CDlgSmsSetting::kIdPhone1)->text().isEmpty());
  EXPECT_FALSE(Edit(*page, CDlgSmsSetting::kIdPhone1)->isEnabled());
  EXPECT_TRUE(RpcMethods(dvr).empty());
  const auto shown = devices::records::Encoded(page->Record());
  EXPECT_EQ(Bytes(shown.begin(), shown.end()), seeded);

  ClickButton(page->RefreshButton());
  EXPECT_EQ(page->OnOffList()->currentIndex(), 1);
  EXPECT_EQ(Edit(*page, CDlgSmsSetting::kIdUser)->text(), "smsuser");

  ClickButton(page->RestoreButton());
  Save(*page, dvr);
  Bytes want = seeded;
  want[0] = 0;
  want[1] = 3;
  PutFieldText(want, 8, 24, "Default");
  PutFieldText(want, 32, 24, "Zk4-profile");
  for (std::size_t at : {56u, 80u, 104u}) PutFieldText(want, at, 24, "");
  EXPECT_EQ(StoredRecord(dvr, kSms), want);
}

TEST_F(SmsSettingTest, FailuresAreReportedAndStopTheSeries) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  // A failed write shows the message and nothing follows it; a failed
  // flash store is a failed save.
  struct Case {
    std::size_t failing;
    const char* code;
  };
  for (const Case& c : {Case{0, "-1"}, Case{0, "4"}, Case{1, "2"}}) {
    SCOPED_TRACE(c.failing);
    dvr.sim->mctp().ClearLogs();
    for (std::size_t i = 0; i < c.failing; ++i) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript({.return_code = c.code});
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"});
    EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>(kSaveCalls.begin(), kSaveCalls.begin() + c.failing + 1));
  }

  // A failed read says so; a page that never read sends nothing.
  auto fresh = Make(dvr.session);
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({.status = 500});
  ASSERT_EQ(fresh->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_TRUE(Edit(*fresh, CDlgSmsSetting::kIdUser)->text().isEmpty());
  Save(*fresh, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(dvr).empty());

  // Without the capability bit of value 8 there is no Save and no Restore.
  DvrUnderTest reader(9, 4, [](dvrsim::DvrSimConfig& c) { c.capability = 0x17; });
  auto read_only = Make(reader.session);
  ASSERT_EQ(read_only->LoadParams(), 0);
  EXPECT_FALSE(read_only->SaveButton()->isVisible());
  EXPECT_FALSE(read_only->RestoreButton()->isVisible());
  EXPECT_TRUE(read_only->RefreshButton()->isVisible());
  auto none = Make(nullptr);
  EXPECT_EQ(none->LoadParams(), -1);
  EXPECT_EQ(none->Refresh(), -1);
}

}  // namespace
}  // namespace palomer::test

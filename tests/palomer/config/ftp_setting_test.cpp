// The DVR FTP page against the DVR simulator: read, edit, save, read again;
// refused entries; the password scrambled as the program's settings say;
// Restore; failed reads and writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/dvr/dlg_ftp_setting.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/password_decoder.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgFtpSetting;
using Bytes = std::vector<std::uint8_t>;

class FtpSettingTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgFtpSetting> Make(CDevice* session, ScramblerSettings scrambler = {}) {
    auto page = std::make_unique<CDlgFtpSetting>(config::PageContext{&op_, &worker_, scrambler});
    page->resize(700, 500);
    page->SetSession(session);
    page->show();
    return page;
  }
  static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
  static Bytes Stored(DvrUnderTest& dvr) { return StoredRecord(dvr, "QZ_ZOPT_FTP_GetAttr"); }
  void Save(CDlgFtpSetting& page, DvrUnderTest& dvr) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    Click(page.SaveButton());
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(FtpSettingTest, EditSaveReadChangesExactlyTheEditedFields) {
  DvrUnderTest dvr;
  const Bytes seeded = Stored(dvr);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->OnOffList()->currentIndex(), 1);
  EXPECT_EQ(page->PortEdit()->text(), "21");
  EXPECT_EQ(page->UserEdit()->text(), "upload");
  EXPECT_EQ(page->HostEdit()->text(), "ftp.example.com");
  EXPECT_EQ(page->PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->PasswordEdit()->text(), "ftppass");
  EXPECT_TRUE(page->HostEdit()->isEnabled());
  EXPECT_EQ(page->SaveButton()->geometry(), QRect(3 * (700 / 5 + 2) + 94, 500 - 58, 90, 30));
  EXPECT_EQ(page->findChild<QWidget*>("721")->property("text").toString(), "FTP");

  // A host of exactly 30 bytes fills its field without a closing zero; the
  // edit takes no more than that.
  const std::string host30 = "upload.storage.example.org.cn1";
  ASSERT_EQ(host30.size(), 30u);
  page->HostEdit()->setText(QString::fromStdString(host30 + "0123456789"));
  EXPECT_EQ(page->HostEdit()->text().toStdString(), host30);
  page->PortEdit()->setText("2121");
  page->UserEdit()->setText("camera7");
  page->PasswordEdit()->setText("n3w-secret");
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_FTP_SetAttr", "QZ_ZOPT_DEV_SaveFlash"}));
  Bytes want = seeded;
  want[4] = 2121 & 0xFF;
  want[5] = 2121 >> 8;
  PutFieldText(want, 8, 30, host30);
  PutFieldText(want, 43, 24, "camera7");
  PutFieldText(want, 67, 24, "n3w-secret");
  EXPECT_EQ(Stored(dvr), want);

  // Off disables the edits without clearing them; Save sends it.
  page->OnOffList()->setCurrentIndex(0);
  EXPECT_FALSE(page->PortEdit()->isEnabled());
  EXPECT_EQ(page->UserEdit()->text(), "camera7");
  Save(*page, dvr);
  want[0] = 0;
  EXPECT_EQ(Stored(dvr), want);

  auto again = Make(dvr.session);
  ASSERT_EQ(again->LoadParams(), 0);
  EXPECT_EQ(again->OnOffList()->currentIndex(), 0);
  EXPECT_FALSE(again->HostEdit()->isEnabled());
  EXPECT_EQ(again->HostEdit()->text().toStdString(), host30);
  EXPECT_EQ(again->PasswordEdit()->text(), "n3w-secret");
}

// A refused entry says so, and neither the record nor the device changes.
TEST_F(FtpSettingTest, RefusedEntriesSendNothing) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  struct Case {
    const char* port;
    QString user;
    bool taken;
    int stored_port;
  };
  const Case cases[] = {
      {"70000", "u", false, 0},
      {"65536", "u", false, 0},
      {"abc", "u", false, 0},
      {"", "u", false, 0},
      {"-1", "u", false, 0},
      {"21x", "u", false, 0},
      {"80", QString(13, QChar(0x4E3B)), false, 0},  // 26 bytes in the device's code page
      {"65535", QString(12, QChar(0x4E3B)), true, 65535},
      {"0", "u", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const Bytes before = Stored(dvr);
    const auto record = page->Record();
    page->PortEdit()->setText(c.port);
    page->UserEdit()->setText(c.user);
    Save(*page, dvr);
    if (c.taken) {
      EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
      const Bytes now = Stored(dvr);
      EXPECT_EQ(now[4] | now[5] << 8, c.stored_port);
    } else {
      EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDPARA"});
      EXPECT_TRUE(RpcMethods(dvr).empty());
      EXPECT_EQ(Stored(dvr), before);
      EXPECT_EQ(page->Record(), record);
    }
  }
}

// The program's scrambler settings, not fixed ones: the stored password is
// Encode(text) without its closing zero, and a refresh shows the typed text.
TEST_F(FtpSettingTest, ScrambledSessionStoresTheEncodedPassword) {
  DvrUnderTest dvr;
  dvr.session->SetPasswordScrambled(true);
  const ScramblerSettings settings{"zq81x", 0x90};
  auto page = Make(dvr.session, settings);
  ASSERT_EQ(page->LoadParams(), 0);
  page->PasswordEdit()->setText("Pass-1234");
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  const std::string encoded = PasswordDEcoder(0x90).Encode("Pass-1234", "zq81x");
  ASSERT_EQ(encoded.size(), 10u);  // nine bytes and the closing zero
  const Bytes stored = Stored(dvr);
  Bytes field(24, 0);
  std::copy(encoded.begin(), encoded.end() - 1, field.begin());
  EXPECT_EQ(Bytes(stored.begin() + 67, stored.begin() + 91), field);

  page->PasswordEdit()->setText("typed over");
  Click(page->RefreshButton());
  EXPECT_EQ(page->PasswordEdit()->text(), "Pass-1234");
}

TEST_F(FtpSettingTest, RestoreSaveAndFailures) {
  DvrUnderTest dvr;
  const Bytes seeded = Stored(dvr);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Click(page->RestoreButton());
  EXPECT_EQ(page->OnOffList()->currentIndex(), 0);
  EXPECT_EQ(page->PortEdit()->text(), "21");
  EXPECT_FALSE(page->PortEdit()->isEnabled());
  EXPECT_EQ(Stored(dvr), seeded);  // only the controls changed
  Save(*page, dvr);
  Bytes want = seeded;
  want[0] = 0;
  PutFieldText(want, 8, 30, "");
  PutFieldText(want, 43, 24, "");
  PutFieldText(want, 67, 24, "");
  EXPECT_EQ(Stored(dvr), want);

  // A failed write shows the message, and nothing follows it.
  dvr.sim->mctp().PushScript({.return_code = "5"});
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"});
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{"QZ_ZOPT_FTP_SetAttr"});

  // A failed read says so and keeps what the page showed; a page that never
  // read sends nothing.
  auto fresh = Make(dvr.session);
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({.status = 500});
  ASSERT_EQ(fresh->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_TRUE(fresh->PortEdit()->text().isEmpty());  // no zeros shown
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
}

}  // namespace
}  // namespace palomer::test

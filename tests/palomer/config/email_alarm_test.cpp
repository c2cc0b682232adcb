// The DVR e-mail page against the DVR simulator: fields stored as their
// edits lose the focus, refused entries keeping the stored value, the
// interval and SSL choices, on/off, Restore, the scrambled password, and
// failed reads and writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/dvr/dlg_email_alarm_setting.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/password_decoder.h"
#include "devices/dvr_session.h"
#include "ui/led_button.h"

namespace palomer::test {
namespace {

using config::CDlgEmailAlarmSetting;
using Bytes = std::vector<std::uint8_t>;
using Page = CDlgEmailAlarmSetting;

class EmailAlarmTest : public ::testing::Test {
 protected:
  // The page keeps pointers to the fixture's operator and worker and to the session. Tests hold it
  // in a local declared after the DVR, so it is destroyed before all of them.
  std::unique_ptr<Page> Make(CDevice* session, ScramblerSettings scrambler = {}) {
    auto page = std::make_unique<Page>(config::PageContext{&op_, &worker_, scrambler});
    page->resize(760, 560);
    page->SetSession(session);
    page->show();
    return page;
  }
  static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
  // Types `text` and leaves the edit.
  static void Enter(QLineEdit* edit, const QString& text) {
    // setText by itself stores nothing; the page takes the entry when focus leaves. sendEvent
    // delivers the event before it returns, so a check can follow directly.
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
  }
  // The record is filed under the read call's name, and a successful write from the page shows up
  // in it as well.
  static Bytes Stored(DvrUnderTest& dvr) { return StoredRecord(dvr, "QZ_ZOPT_NET_GetEmailAttr"); }
  // Clears the messages and the call log first, so what is checked afterwards belongs to this save
  // alone. Messages from earlier edits must be checked before calling it.
  void Save(Page& page, DvrUnderTest& dvr) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    Click(page.SaveButton());
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(EmailAlarmTest, EditsReachTheRecordAndSaveSendsExactlyThem) {
  DvrUnderTest dvr;
  // Taken before the page exists, as the baseline for the byte comparison at the end.
  const Bytes seeded = Stored(dvr);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->OnOffList()->currentIndex(), 1);
  EXPECT_EQ(page->IntervalList()->currentText(), "60");
  EXPECT_EQ(page->SslOff()->GetCheck(), 1);
  EXPECT_EQ(page->SslOn()->GetCheck(), 0);
  EXPECT_EQ(page->TextEdit(Page::kIdServer)->text(), "smtp.example.com");
  EXPECT_EQ(page->PortEdit()->text(), "25");
  EXPECT_EQ(page->TextEdit(Page::kIdRecipient2)->text(), "office@example.com");
  EXPECT_EQ(page->TextEdit(Page::kIdPassword)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->TextEdit(Page::kIdPassword)->text(), "mailpass");
  EXPECT_TRUE(page->TextEdit(Page::kIdRecipient3)->isEnabled());

  // 35 characters is the longest server name accepted, well short of the 128 bytes the field has
  // in the record.
  const std::string server35(35, 's');
  Enter(page->TextEdit(Page::kIdServer), QString::fromStdString(server35));
  Enter(page->TextEdit(Page::kIdServer), QString::fromStdString(server35 + "x"));  // refused
  EXPECT_EQ(page->TextEdit(Page::kIdServer)->text().toStdString(), server35);
  // 65535 is the largest value the two port bytes can hold; 65536 would wrap to 0.
  Enter(page->PortEdit(), "65535");
  Enter(page->PortEdit(), "65536");  // refused
  EXPECT_EQ(page->PortEdit()->text(), "65535");
  Enter(page->PortEdit(), "25a");  // refused
  Enter(page->TextEdit(Page::kIdRecipient3), "night@example.com");
  Enter(page->TextEdit(Page::kIdSender), QString(128, 'y'));  // refused: over 127
  EXPECT_EQ(page->TextEdit(Page::kIdSender)->text(), "dvr@example.com");
  // One message for each refusal: the long server name, port 65536, port 25a and the long sender.
  // Accepted entries show none.
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>(4, "IDS_INVALIDPARA"));
  // Emits the signal as a user's choice would, since setting the index from code does not emit it.
  // Entry 4 is 180 seconds.
  page->IntervalList()->activated(4);
  Click(page->SslOn());
  EXPECT_EQ(page->SslOn()->GetCheck(), 1);
  EXPECT_EQ(page->SslOff()->GetCheck(), 0);

  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_NET_SetEmailAttr", "QZ_ZOPT_DEV_SaveFlash"}));
  // Starting from the seeded record means every byte not changed below must come back untouched,
  // including those the page does not show.
  Bytes want = seeded;
  PutFieldText(want, 16, 128, server35);
  want[208] = 0xFF;
  want[209] = 0xFF;
  want[210] = 1;
  PutFieldText(want, 856, 128, "night@example.com");
  want[3340] = 180;
  EXPECT_EQ(Stored(dvr), want);
}

TEST_F(EmailAlarmTest, IntervalsOnOffAndRestore) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  // The stored interval shows as the nearest entry of the list.
  const std::pair<int, const char*> intervals[] = {{45, "60"}, {7, "5"}, {1000, "180"}, {8, "10"}, {119, "60"}};
  // 119 is 59 away from 60 and 61 away from 180, so 60 is shown. 7 is nearer to 5, 8 is nearer to
  // 10, and 1000 lies past the end and takes the last entry.
  for (const auto& [seconds, shown] : intervals) {
    auto record = Stored(dvr);
    // The low byte comes first: 1000 is stored as 0xE8, 0x03.
    record[3340] = static_cast<std::uint8_t>(seconds & 0xFF);
    record[3341] = static_cast<std::uint8_t>(seconds >> 8);
    dvr.sim->mctp().Store("QZ_ZOPT_NET_GetEmailAttr", "", {record, 1});
    Click(page->RefreshButton());
    EXPECT_EQ(page->IntervalList()->currentText(), shown) << seconds;
  }

  // Off empties and disables the edits; on again shows the stored values.
  Enter(page->TextEdit(Page::kIdRecipient1), "first@example.com");
  // The recipient typed above has not been saved. It must survive in the page's record while the
  // edits are blank, or switching on again would lose it.
  page->OnOffList()->activated(0);
  EXPECT_TRUE(page->TextEdit(Page::kIdRecipient1)->text().isEmpty());
  EXPECT_FALSE(page->TextEdit(Page::kIdRecipient1)->isEnabled());
  EXPECT_EQ(page->IntervalList()->currentIndex(), -1);
  page->OnOffList()->activated(1);
  EXPECT_EQ(page->TextEdit(Page::kIdRecipient1)->text(), "first@example.com");
  EXPECT_EQ(page->TextEdit(Page::kIdServer)->text(), "smtp.example.com");

  // Restore then Save: only the on/off word changes.
  const auto shown = devices::records::Encoded(page->Record());
  const Bytes before(shown.begin(), shown.end());
  Click(page->RestoreButton());
  EXPECT_EQ(page->OnOffList()->currentIndex(), 0);
  EXPECT_TRUE(page->TextEdit(Page::kIdServer)->text().isEmpty());
  Save(*page, dvr);
  Bytes want = before;
  want[4] = 0;
  EXPECT_EQ(Stored(dvr), want);
}

TEST_F(EmailAlarmTest, ScrambledPasswordAndFailures) {
  DvrUnderTest dvr;
  // Scrambling is a property of the session, so it is set before the page loads and applies to its
  // reads and writes alike.
  dvr.session->SetPasswordScrambled(true);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Enter(page->TextEdit(Page::kIdPassword), "mail-Secret9");
  Save(*page, dvr);
  const std::string encoded = PasswordDEcoder().Encode("mail-Secret9", "qmorad");
  Bytes field(64, 0);
  // The last character of the encoder's output is not stored. The rest is padded with zeros to the
  // 64 bytes of the field, bytes 248 to 311 of the record.
  std::copy(encoded.begin(), encoded.end() - 1, field.begin());
  const Bytes stored = Stored(dvr);
  EXPECT_EQ(Bytes(stored.begin() + 248, stored.begin() + 312), field);
  // Focus never leaves the edit, so "other" does not reach the record. The refresh must replace it
  // with the decoded password from the device.
  page->TextEdit(Page::kIdPassword)->setText("other");
  Click(page->RefreshButton());
  EXPECT_EQ(page->TextEdit(Page::kIdPassword)->text(), "mail-Secret9");

  // A failed write shows its message and nothing follows it.
  dvr.sim->mctp().PushScript({.return_code = "7"});
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"});
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{"QZ_ZOPT_NET_SetEmailAttr"});

  // A failed read keeps the controls; a page that never read sends nothing.
  auto fresh = Make(dvr.session);
  messages_.seen.clear();
  dvr.sim->mctp().PushScript({.status = 500});
  // A failed read still returns 0 here; the message is what reports it, so callers cannot detect
  // the failure from the result.
  ASSERT_EQ(fresh->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(fresh->OnOffList()->currentIndex(), 0);
  // With no record read, saving would overwrite the device's settings with blanks, so the page
  // shows a message and makes no call.
  Save(*fresh, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(dvr).empty());
}

}  // namespace
}  // namespace palomer::test

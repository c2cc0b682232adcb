// The DVR IP firewall page against the DVR simulator: read, edit, save,
// read again, and what a failed read or write leaves.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "config/dvr/dlg_ip_firewall.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using config::CDlgIpFirewall;

// Each test makes its own simulator before its page, so the page, destroyed first, never outlives
// the session it was given. The page also holds pointers to the operator and worker below, which
// as fixture members outlast both.
class IpFirewallTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgIpFirewall> Make(CDevice* session) {
    auto page = std::make_unique<CDlgIpFirewall>(config::PageContext{&op_, &worker_});
    // The size is fixed because the geometry check below computes the Save button's place from 600
    // by 400.
    page->resize(600, 400);
    page->SetSession(session);
    // A child of a hidden window reports isVisible() as false, so the visibility checks need the
    // page shown.
    page->show();
    return page;
  }
  // Goes through the edit and the Add button, so an address the page refuses leaves a message in
  // messages_ instead of failing here.
  static void Add(CDlgIpFirewall& page, const char* address) {
    page.AddressEdit()->setText(address);
    ClickButton(page.AddButtonCtl());
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  // Messages pile up over a whole test; a test clears them before a step whose messages it checks
  // alone.
  MessageRecorder messages_;
  config::CallWorker worker_;
};

TEST_F(IpFirewallTest, ReadCompactsTheListsAndShowsTheCurrentOne) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->ModeList()->currentIndex(), 1);
  EXPECT_TRUE(page->SlotBox(0)->isVisible());
  EXPECT_EQ(page->SlotBox(0)->text(), "10.0.0.5");
  EXPECT_TRUE(page->SlotBox(0)->isChecked());
  EXPECT_EQ(page->SlotBox(1)->text(), "172.16.3.40");
  EXPECT_FALSE(page->SlotBox(1)->isChecked());
  for (int k = 2; k < 6; ++k) EXPECT_FALSE(page->SlotBox(k)->isVisible()) << k;
  // In the page's record, used entries number upward from 1 and unused ones hold 0; Save numbers
  // them the other way round.
  EXPECT_EQ(page->Record().block[0].number, 1);
  EXPECT_EQ(page->Record().block[1].number, 2);
  EXPECT_EQ(page->Record().block[2].number, 0);
  // Save and Restore show with the capability bit of value 8.
  EXPECT_TRUE(page->SaveButton()->isVisible());
  // With this size that is x = 3 * 122 + 94 = 460 and y = 342.
  EXPECT_EQ(page->SaveButton()->geometry(), QRect(3 * (600 / 5 + 2) + 94, 400 - 58, 90, 30));
}

// Add to the block list, drop the inactive entry, switch to the allow list
// and add there; Save sends exactly that with descending numbers, then the
// flash store; a second read shows what was saved.
TEST_F(IpFirewallTest, EditSaveReadRoundTrip) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Add(*page, "192.168.1.20");
  EXPECT_EQ(page->SlotBox(2)->text(), "192.168.1.20");
  ClickButton(page->DeleteButtonCtl());  // removes 172.16.3.40
  EXPECT_EQ(page->SlotBox(1)->text(), "192.168.1.20");
  EXPECT_FALSE(page->SlotBox(2)->isVisible());
  // Emits the signal of an operator's pick; setCurrentIndex() alone would not emit activated.
  page->ModeList()->activated(2);
  for (int k = 0; k < 6; ++k) EXPECT_FALSE(page->SlotBox(k)->isVisible());
  Add(*page, "8.8.4.4");
  Add(*page, "8.8.4.300");  // refused
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDPARA"});
  messages_.seen.clear();
  // Drops the calls of the first read, so the list checked below holds only what Save sent.
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{"QZ_ZOPT_BWIP_SetAttr", "QZ_ZOPT_DEV_SaveFlash"}));

  // Entries are 40 bytes apart, the allow list starting at 240 (6 * 40). Byte 1 of an entry is its
  // number, here 2 then 1 in the block list. Byte 480 is the chosen mode, and 481 and 482 match
  // the two block entries and the one allow entry.
  std::vector<std::uint8_t> want(520, 0);
  const std::uint8_t e0[6] = {1, 2, 10, 0, 0, 5}, e1[6] = {1, 1, 192, 168, 1, 20}, a0[6] = {1, 1, 8, 8, 4, 4};
  std::copy(e0, e0 + 6, want.begin());
  std::copy(e1, e1 + 6, want.begin() + 40);
  std::copy(a0, a0 + 6, want.begin() + 240);
  want[480] = 2;
  want[481] = 2;
  want[482] = 1;
  EXPECT_EQ(StoredRecord(dvr, "QZ_ZOPT_BWIP_GetAttr"), want);

  auto again = Make(dvr.session);
  ASSERT_EQ(again->LoadParams(), 0);
  EXPECT_EQ(again->ModeList()->currentIndex(), 2);
  EXPECT_EQ(again->SlotBox(0)->text(), "8.8.4.4");
  // Back on the first page: its block list outlived the switch to the allow list and the Save.
  page->ModeList()->activated(1);
  EXPECT_EQ(page->SlotBox(1)->text(), "192.168.1.20");
}

TEST_F(IpFirewallTest, RestoreThenSaveSendsZeroAndAFailedWriteStops) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  ClickButton(page->RestoreButton());
  EXPECT_FALSE(page->AddButtonCtl()->isEnabled());
  ClickButton(page->SaveButton());
  EXPECT_EQ(StoredRecord(dvr, "QZ_ZOPT_BWIP_GetAttr"), std::vector<std::uint8_t>(520, 0));

  messages_.seen.clear();
  dvr.sim->mctp().ClearLogs();
  // The scripted error answers the next call, the attribute write, so the flash store must not
  // follow.
  dvr.sim->mctp().PushScript({.return_code = "5"});
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"});
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{"QZ_ZOPT_BWIP_SetAttr"});
}

// A read that failed leaves nothing to send: Save says so and sends nothing.
TEST_F(IpFirewallTest, FailedReadReportsAndSaveSendsNothing) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  // Queued after the page is made and before LoadParams, so that the read meets it. LoadParams
  // still returns 0; the failure shows only in the message.
  dvr.sim->mctp().PushScript({.status = 500});
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(page->ModeList()->currentIndex(), 0);
  messages_.seen.clear();
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->SaveButton());
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  EXPECT_TRUE(RpcMethods(dvr).empty());
}

}  // namespace
}  // namespace palomer::test

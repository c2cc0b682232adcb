// The DVR mobile access page against the DVR simulator: the network type's
// list and its values, Restore default, the port rules it shares with the
// network page, and failed reads and writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include "config/dvr/dlg_mobile_para.h"
#include "config/dvr/dvr_ports.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using Page = config::CDlgMobilePara;
using Bytes = std::vector<std::uint8_t>;
using config::DvrPortCheck;

// Edits the mobile access page and compares the bytes that end up in the simulated DVR with a copy
// of the record taken beforehand. The page holds two records, network type and port; Save checks
// the port, then sends both whole and stores them to flash. Records are looked up under the name
// of their Get call, also after a Set has changed them. Replies queued with PushScript are used up
// in request order, so a test that wants a later request to fail first queues empty entries for
// the ones before it.
constexpr const char* kMobile = "QZ_ZOPT_NET_MOBILE_GetAttr";
constexpr const char* kOwsp = "QZ_ZOPT_NET_MOBILE_GetOwspAttr";

// memcpy allows an offset that is not aligned for an int. The four bytes go in as the host orders
// them, and the caller keeps at + 4 within the record.
void PutInt(Bytes& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }

class MobileParaTest : public ::testing::Test {
 protected:
  std::unique_ptr<Page> Make(CDevice* session) {
    auto page = std::make_unique<Page>(config::PageContext{&op_, &worker_, {}});
    page->resize(760, 560);
    page->SetSession(session);
    page->show();
    return page;
  }
  static void Enter(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    // Setting the text does not count as finishing the entry. The focus-out event is sent straight
    // to the edit, so the page checks the text without the test window needing real focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
  }
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the helper emits it
    // for the page to react.
    emit list->activated(index);
  }
  void Save(Page& page, DvrUnderTest& dvr) {
    // Both logs are emptied first, so what a test reads afterwards belongs to this save alone.
    // Messages raised by an earlier Enter are gone by then.
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    ClickButton(page.SaveButton());
  }
  static void SetNetType(DvrUnderTest& dvr, std::int32_t value, std::int32_t state) {
    // The record is read, changed at offset 0 (state) and offset 4 (type), and put back, so its
    // other bytes stay as the simulator had them.
    Bytes mobile = StoredRecord(dvr, kMobile);
    PutInt(mobile, 0, state);
    PutInt(mobile, 4, value);
    dvr.sim->mctp().Store(kMobile, "", {mobile, 1});
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

// The port record goes out before the type record, and the flash store comes last. The failure
// test below takes its expected calls from the front of this list.
const std::vector<std::string> kSaveOrder = {"QZ_ZOPT_NET_MOBILE_SetOwspAttr", "QZ_ZOPT_NET_MOBILE_SetAttr",
                                             "QZ_ZOPT_DEV_SaveFlash"};

TEST_F(MobileParaTest, NetworkTypeShownByRangeAndSentBackAsStored) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->PortEdit()->text(), "15961");
  EXPECT_EQ(page->NetTypeList()->currentText(), "3 G");
  EXPECT_FALSE(page->StateList()->isVisible());

  // The values sit on both sides of the borders: below 50 is 2.5G, 50 to 79 is 2.75G, 80 to 99 is
  // 3 G, and 100 upward is WIFI. Values outside the usual span fall into the end ranges, so -3
  // shows as 2.5G and 4096 as WIFI.
  const std::pair<std::int32_t, const char*> shown[] = {{0, "2.5G"},  {49, "2.5G"}, {50, "2.75G"}, {75, "2.75G"},
                                                        {79, "2.75G"}, {80, "3 G"},  {99, "3 G"},   {100, "WIFI"},
                                                        {-3, "2.5G"}, {4096, "WIFI"}};
  for (const auto& [value, text] : shown) {
    SetNetType(dvr, value, 0);
    ClickButton(page->RefreshButton());
    EXPECT_EQ(page->NetTypeList()->currentText(), text) << value;
  }

  // A stored 75 goes back untouched; the whole records do.
  SetNetType(dvr, 75, 1);
  ClickButton(page->RefreshButton());
  const Bytes mobile = StoredRecord(dvr, kMobile), owsp = StoredRecord(dvr, kOwsp);
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), kSaveOrder);
  // 75 shows as 2.75G, the same entry for which Restore default stores 64. Equal bytes here prove
  // that Save does not derive the value from the entry shown.
  EXPECT_EQ(StoredRecord(dvr, kMobile), mobile);
  EXPECT_EQ(StoredRecord(dvr, kOwsp), owsp);

  // Choosing "3 G" stores 96, a new port goes out in the port record.
  Choose(page->NetTypeList(), 2);
  Enter(page->PortEdit(), "15000");
  Save(*page, dvr);
  Bytes want_mobile = mobile;
  PutInt(want_mobile, 4, 96);
  Bytes want_owsp = owsp;
  // The port is stored low byte first: 15000 is 0x3A98, so byte 0 becomes 0x98 and byte 1 becomes
  // 0x3A.
  want_owsp[0] = 15000 & 0xFF;
  want_owsp[1] = 15000 >> 8;
  EXPECT_EQ(StoredRecord(dvr, kMobile), want_mobile);
  EXPECT_EQ(StoredRecord(dvr, kOwsp), want_owsp);
}

TEST_F(MobileParaTest, RestoreDefaultSendsTheDefaultsAndKeepsTheState) {
  DvrUnderTest dvr;
  // 128 shows as WIFI, so the default type is a visible change, and the state of 1 gives Restore
  // something it has to leave alone.
  SetNetType(dvr, 128, 1);
  const Bytes mobile = StoredRecord(dvr, kMobile), owsp = StoredRecord(dvr, kOwsp);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->RestoreButton());
  // Restore fills the page and sends nothing; the device changes at the Save that follows.
  EXPECT_TRUE(RpcMethods(dvr).empty());
  EXPECT_EQ(page->PortEdit()->text(), "10510");
  EXPECT_EQ(page->NetTypeList()->currentText(), "2.75G");
  Save(*page, dvr);
  EXPECT_EQ(RpcMethods(dvr), kSaveOrder);
  Bytes want_mobile = mobile;
  // 64 lies in the range 50 to 79, which matches the 2.75G shown above. Offset 0 is not touched,
  // so the state of 1 is still expected.
  PutInt(want_mobile, 4, 64);
  Bytes want_owsp = owsp;
  want_owsp[0] = 10510 & 0xFF;
  want_owsp[1] = 10510 >> 8;
  EXPECT_EQ(StoredRecord(dvr, kMobile), want_mobile);
  EXPECT_EQ(StoredRecord(dvr, kOwsp), want_owsp);
}

TEST_F(MobileParaTest, PortEntriesAndConflictsAreRefusedBeforeSending) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  // The list holds both numbers just outside 1 to 65535, an empty entry, a trailing letter and a
  // sign. "+80" has to be refused although a number parser would read it as 80.
  for (const char* typed : {"0", "65536", "", "12a", "+80"}) {
    messages_.seen.clear();
    Enter(page->PortEdit(), typed);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDPARA"}) << typed;
    EXPECT_EQ(page->PortEdit()->text(), "15961") << typed;
  }
  // Equal to the command port, the media port or the web port.
  for (const int port : {int(dvr.sim->rpc_port()), int(dvr.sim->port()), 80}) {
    // These ports are valid by themselves, so the edit accepts them, and the clash comes up at
    // Save. Each pass overwrites the port of the one before.
    Enter(page->PortEdit(), QString::number(port));
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGPORTCONFLICT"}) << port;
    EXPECT_TRUE(RpcMethods(dvr).empty()) << port;
  }
  // A port the device's own menu could not check is refused too.
  Bytes owsp = StoredRecord(dvr, kOwsp);
  // A zero that comes from the device has not passed through the edit's check, so the check at
  // Save has to catch it.
  owsp[0] = owsp[1] = 0;
  dvr.sim->mctp().Store(kOwsp, "", {owsp, 1});
  ClickButton(page->RefreshButton());
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDPARA"});
  EXPECT_TRUE(RpcMethods(dvr).empty());
}

TEST_F(MobileParaTest, FailedReadsAndWrites) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  for (const char* code : {"-1", "9"}) {
    dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript({.return_code = code});
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"}) << code;
    // The port record was already accepted when the second call failed; the flash store is missing
    // from the list because Save stops there.
    EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{kSaveOrder[0], kSaveOrder[1]})) << code;
  }

  // The last failing read names itself; a failed port read compares with
  // the last port read; an unread record is never sent.
  struct Case {
    int failing;  // request of the refresh
    const char* message;
  };
  for (const Case& c : {Case{0, "Mobile Para:IDS_MSGREFRESHFAILED"}, Case{1, "Mobile Para:IDS_MSGREFRESHFAILED"},
                        Case{2, "WEB PORT:IDS_MSGREFRESHFAILED"}, Case{3, "MEDIA PORT:IDS_MSGREFRESHFAILED"}}) {
    // A fresh page holds no records from an earlier load, which would otherwise be there to send.
    auto fresh = Make(dvr.session);
    messages_.seen.clear();
    for (int i = 0; i < c.failing; ++i) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript({.status = 500});
    ASSERT_EQ(fresh->LoadParams(), 0);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message}) << c.failing;
    Save(*fresh, dvr);
    // Requests 0 and 1 read the page's own two records, and losing either blocks the whole Save.
    // Requests 2 and 3 read ports used for comparison, so Save still works without them.
    const bool sendable = c.failing >= 2;
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{sendable ? "IDS_MSGSAVESUCCESS" : "IDS_GET_PARA_FAIL"})
        << c.failing;
    EXPECT_EQ(RpcMethods(dvr).empty(), !sendable) << c.failing;
  }
}

// The rules both pages keep, as a table.
TEST(DvrPortRules, WrittenPortsInRangeAndApartFromEveryOther) {
  // The written ports are the ones about to be sent: they are checked for range, against one
  // another and against the others. The others are compared but not held to the range, which is
  // how a 0 can stand for an unknown port.
  struct Case {
    std::initializer_list<int> written;
    std::initializer_list<int> others;
    DvrPortCheck want;
  };
  const Case cases[] = {
      {{9000, 80}, {5000, 15961}, DvrPortCheck::kFine},
      {{9000, 80}, {5000, 0}, DvrPortCheck::kFine},  // an unknown port never conflicts
      {{80, 80}, {5000, 15961}, DvrPortCheck::kConflict},
      {{9000, 80}, {9000, 15961}, DvrPortCheck::kConflict},
      {{9000, 80}, {5000, 80}, DvrPortCheck::kConflict},
      {{0, 80}, {5000, 15961}, DvrPortCheck::kOutOfRange},
      {{9000, 65536}, {5000, 15961}, DvrPortCheck::kOutOfRange},
      {{65535}, {1, 2, 3}, DvrPortCheck::kFine},
      {{1}, {1, 2, 3}, DvrPortCheck::kConflict},
      {{-80}, {}, DvrPortCheck::kOutOfRange},
  };
  for (const Case& c : cases) {
    // The first written port labels a failure, so a row needs at least one.
    EXPECT_EQ(config::CheckDvrPorts(c.written, c.others), c.want) << *c.written.begin();
  }
  EXPECT_STREQ(config::DvrPortCheckKey(DvrPortCheck::kConflict), "IDS_MSGPORTCONFLICT");
  EXPECT_STREQ(config::DvrPortCheckKey(DvrPortCheck::kOutOfRange), "IDS_INVALIDPARA");
}

}  // namespace
}  // namespace palomer::test

// The DVR network page against the DVR simulator: the Save order with DHCP
// off and on, Restore default, the port rules (checked before anything is
// sent), refused entries keeping the stored value, PPPoE taking over the
// addressing, scrambled passwords, and failed reads and writes.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include "config/dvr/dlg_network_cfg.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "base_services/password_decoder.h"
#include "devices/dvr_session.h"

namespace palomer::test {
namespace {

using Page = config::CDlgNetworkCfg;
using Bytes = std::vector<std::uint8_t>;

// Runs the network page through load, edit and save, and compares the device's records before and
// after. Snapshot copies the records byte by byte; a test patches that copy with the changes it
// expects and compares the whole, so a stray write anywhere in them fails too. Enter and Choose
// imitate the operator, and Save empties the logs first, so the calls listed belong to one save.
// The addressing choice is spread over the DHCP and PPPoE records, so the tests look at both.
// Queued replies are matched to requests by position, which ties the failure tests to the order of
// calls.
constexpr const char* kDhcp = "QZ_ZOPT_NET_Network_DHCP_Client_GetAttr";
constexpr const char* kNetdev = "QZ_ZOPT_NET_Network_GetNetdevAttr";
constexpr const char* kDns = "QZ_ZOPT_NET_Network_GetDNSList";
constexpr const char* kGateway = "QZ_ZOPT_NET_Network_GetDefaultGateway";
constexpr const char* kPppoe = "QZ_ZOPT_NET_GetPppoeAttr";
constexpr const char* kDdns = "QZ_ZOPT_NET_GetDdnsAttr";
constexpr const char* kVideo = "QZ_ZOPT_MEDIA_GetVideoAttr";
constexpr const char* kWebPort = "QZ_ZOPT_NET_GetWebServerPort";
constexpr const char* kMediaPort = "QZ_ZOPT_NET_GetMctpServerPort";

void PutAddress(Bytes& b, std::size_t at, const char* dotted) {
  const std::uint32_t a = inet_addr(dotted);
  std::memcpy(b.data() + at, &a, 4);
}
// Unlike the addresses, these values are stored in the host's byte order.
void PutInt(Bytes& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }
// A port record is just these two bytes, low byte first: 8081 is 0x1F91 and gives 0x91, 0x1F.
Bytes Port(std::uint16_t p) { return Bytes{static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8)}; }

class NetworkCfgTest : public ::testing::Test {
 protected:
  std::unique_ptr<Page> Make(CDevice* session, ScramblerSettings scrambler = {}) {
    // The scrambler settings reach the page through its context at construction; most tests leave
    // them at their defaults.
    auto page = std::make_unique<Page>(config::PageContext{&op_, &worker_, scrambler});
    page->resize(760, 560);
    page->SetSession(session);
    page->show();
    return page;
  }
  // Types `text` and leaves the edit.
  static void Enter(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
  }
  // The operator picks an item of a list.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  static Bytes Stored(DvrUnderTest& dvr, const char* family, const std::string& key = "") {
    auto e = dvr.sim->mctp().Stored(family, key);
    // A record the simulator does not hold comes back empty, so a wrong family or key shows up as
    // a mismatch in a comparison.
    return e ? e->bytes : Bytes{};
  }
  void Save(Page& page, DvrUnderTest& dvr) {
    messages_.seen.clear();
    dvr.sim->mctp().ClearLogs();
    ClickButton(page.SaveButton());
  }
  // What every record of the device holds, by family.
  std::map<std::string, Bytes> Snapshot(DvrUnderTest& dvr) {
    std::map<std::string, Bytes> out;
    for (const char* f : {kDhcp, kDns, kGateway, kPppoe, kDdns, kWebPort, kMediaPort}) out[f] = Stored(dvr, f);
    // These two families hold several records: the interface is keyed by its name and the video
    // settings by "1", so they cannot go through the loop above.
    out[kNetdev] = Stored(dvr, kNetdev, "DVRSIM");
    out[kVideo] = Stored(dvr, kVideo, "1");
    return out;
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

// The order with DHCP off. The DNS list and the gateway are read again just before they are
// written. The failure test uses positions in this list as indices, so a call added or moved here
// shifts its cases.
const std::vector<std::string> kManualSaveOrder = {
    "QZ_ZOPT_NET_Network_DHCP_Client_SetAttr", "QZ_ZOPT_NET_Network_SetNetdevAttr",
    "QZ_ZOPT_NET_Network_GetDNSList",          "QZ_ZOPT_NET_Network_SetDNSList",
    "QZ_ZOPT_NET_SetMctpServerPort",           "QZ_ZOPT_NET_SetWebServerPort",
    "QZ_ZOPT_MEDIA_SetVideoAttr",              "QZ_ZOPT_NET_Network_GetDefaultGateway",
    "QZ_ZOPT_NET_Network_SetDefaultGateway",   "QZ_ZOPT_NET_SetPppoeAttr",
    "QZ_ZOPT_NET_SetDdnsAttr",                 "QZ_ZOPT_DEV_SaveFlash"};

TEST_F(NetworkCfgTest, ShowsTheDeviceAndSavesExactlyTheEditsInOrder) {
  DvrUnderTest dvr;
  // Taken before the page exists, so that a write during the load would show as well.
  auto before = Snapshot(dvr);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_TRUE(messages_.seen.empty());
  // In this list entry 0 is DHCP and entry 1 is manual addressing.
  EXPECT_EQ(page->AddressingList()->currentIndex(), 1);
  EXPECT_EQ(page->Edit(Page::kIdIp)->text(), "127.0.0.1");
  EXPECT_EQ(page->Edit(Page::kIdMask)->text(), "255.0.0.0");
  EXPECT_EQ(page->Edit(Page::kIdDns)->text(), "127.0.0.53");
  EXPECT_EQ(page->Edit(Page::kIdGateway)->text(), "127.0.0.1");
  EXPECT_EQ(page->Edit(Page::kIdWebPort)->text(), "80");
  EXPECT_EQ(page->Edit(Page::kIdMediaPort)->text(), QString::number(dvr.sim->port()));
  EXPECT_EQ(page->ChannelCount(), 4);
  EXPECT_EQ(page->Bandwidth(), 128);
  EXPECT_EQ(page->BandwidthList()->currentText(), "128k");
  // The bandwidth list stays hidden yet carries a value, and Save sends the video record along
  // with the rest.
  EXPECT_FALSE(page->BandwidthList()->isVisible());
  // PPPoE off keeps its account hidden; DDNS on shows its entry.
  EXPECT_EQ(page->PppoeList()->currentIndex(), 0);
  EXPECT_TRUE(page->Edit(Page::kIdPppoeUser)->text().isEmpty());
  EXPECT_FALSE(page->Edit(Page::kIdPppoeUser)->isEnabled());
  EXPECT_TRUE(page->AddressingList()->isEnabled());
  EXPECT_EQ(page->DdnsList()->currentIndex(), 1);
  EXPECT_EQ(page->ProviderList()->currentText(), "dyndns");
  EXPECT_EQ(page->Edit(Page::kIdHost)->text(), "dvrsim.example.org");
  EXPECT_EQ(page->Edit(Page::kIdDdnsUser)->text(), "dnsuser");
  EXPECT_EQ(page->Edit(Page::kIdDdnsPassword)->text(), "ddns-Seed5");
  EXPECT_EQ(page->Edit(Page::kIdDdnsPassword)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page->Edit(Page::kIdPppoePassword)->echoMode(), QLineEdit::Password);

  Enter(page->Edit(Page::kIdIp), "10.1.2.3");
  Enter(page->Edit(Page::kIdGateway), "10.1.2.254");
  Enter(page->Edit(Page::kIdDns), "10.1.2.53");
  Enter(page->Edit(Page::kIdWebPort), "8081");
  Enter(page->Edit(Page::kIdHost), "cam.example.net");
  Choose(page->ProviderList(), 0);
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), kManualSaveOrder);

  auto want = before;
  // The interface record holds the address at offset 64 and the mask at 68. Only the address was
  // edited, so the mask has to stay.
  PutAddress(want[kNetdev], 64, "10.1.2.3");
  PutAddress(want[kGateway], 64, "10.1.2.254");
  PutAddress(want[kDns], 0, "10.1.2.53");
  want[kWebPort] = Port(8081);
  PutFieldText(want[kDdns], 72, 128, "cam.example.net");
  // The first provider in the list is stored as 0.
  PutInt(want[kDdns], 200, 0);
  // The comparison covers the records that were sent without an edit, such as the media port and
  // the video settings: sending them must not alter a byte.
  EXPECT_EQ(Snapshot(dvr), want);
  // The interface calls name the device's interface.
  const auto requests = dvr.sim->mctp().Requests();
  ASSERT_GE(requests.size(), 2u);
  // Request 1 is the interface write, second in the manual order. Its first segment starts with
  // the interface name, read here up to the terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(requests[1].segments[0].data())), "DVRSIM");
}

TEST_F(NetworkCfgTest, DhcpOnSendsNeitherInterfaceNorDns) {
  DvrUnderTest dvr;
  auto before = Snapshot(dvr);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Choose(page->AddressingList(), 0);
  // The address edits empty and lock; the gateway edit too.
  for (int id : {Page::kIdIp, Page::kIdMask, Page::kIdDns, Page::kIdGateway}) {
    EXPECT_TRUE(page->Edit(id)->text().isEmpty()) << id;
    EXPECT_FALSE(page->Edit(id)->isEnabled()) << id;
  }
  Save(*page, dvr);
  // Three calls drop out: the interface write and the DNS read and write. The gateway is still
  // read and written, and the snapshot shows that its blank edit does not overwrite the stored
  // address.
  EXPECT_EQ(RpcMethods(dvr), (std::vector<std::string>{
                                 "QZ_ZOPT_NET_Network_DHCP_Client_SetAttr", "QZ_ZOPT_NET_SetMctpServerPort",
                                 "QZ_ZOPT_NET_SetWebServerPort", "QZ_ZOPT_MEDIA_SetVideoAttr",
                                 "QZ_ZOPT_NET_Network_GetDefaultGateway", "QZ_ZOPT_NET_Network_SetDefaultGateway",
                                 "QZ_ZOPT_NET_SetPppoeAttr", "QZ_ZOPT_NET_SetDdnsAttr", "QZ_ZOPT_DEV_SaveFlash"}));
  auto want = before;
  // Choosing DHCP changes two records: the flag at offset 64 of the DHCP record and the mode at
  // the start of the PPPoE record. Writing one without the other would leave them disagreeing.
  PutInt(want[kDhcp], 64, 1);
  PutInt(want[kPppoe], 0, Page::kModeDhcp);
  EXPECT_EQ(Snapshot(dvr), want);

  // A device in DHCP mode: the gateway shows in its locked edit, the
  // others stay empty.
  auto fresh = Make(dvr.session);
  ASSERT_EQ(fresh->LoadParams(), 0);
  EXPECT_EQ(fresh->AddressingList()->currentIndex(), 0);
  EXPECT_TRUE(fresh->Edit(Page::kIdIp)->text().isEmpty());
  EXPECT_EQ(fresh->Edit(Page::kIdGateway)->text(), "127.0.0.1");
  EXPECT_FALSE(fresh->Edit(Page::kIdGateway)->isEnabled());
}

TEST_F(NetworkCfgTest, RestoreDefaultOnAFourChannelDevice) {
  DvrUnderTest dvr;
  auto before = Snapshot(dvr);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  dvr.sim->mctp().ClearLogs();
  ClickButton(page->RestoreButton());
  // Only the capability read reaches the device.
  EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>{"QZ_ZOPT_DEV_GetDevCaps"});
  EXPECT_EQ(page->Edit(Page::kIdIp)->text(), "192.168.1.100");
  EXPECT_EQ(page->Edit(Page::kIdMediaPort)->text(), "9000");
  EXPECT_EQ(page->DdnsList()->currentIndex(), 0);
  EXPECT_FALSE(page->Edit(Page::kIdHost)->isEnabled());
  // The load showed 128k; Restore puts 256k in its place on this four-channel device.
  EXPECT_EQ(page->BandwidthList()->currentText(), "256k");
  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  EXPECT_EQ(RpcMethods(dvr), kManualSaveOrder);

  auto want = before;
  // These are the defaults as they must arrive on the device. Restore filled the page alone, so
  // they reach the records through the ordinary Save with its full order of calls.
  PutAddress(want[kNetdev], 64, "192.168.1.100");
  PutAddress(want[kNetdev], 68, "255.255.255.0");
  PutAddress(want[kGateway], 64, "192.168.1.1");
  PutAddress(want[kDns], 0, "192.168.2.1");  // the second server stays
  want[kMediaPort] = Port(9000);
  want[kWebPort] = Port(80);
  PutInt(want[kPppoe], 0, Page::kModeManual);
  PutInt(want[kDdns], 4, 0);
  // A channel takes 72 bytes of the video record, with its bandwidth at offset 20, so channel 3 is
  // at 3 * 72 + 20 = 236. All four channels get the same value.
  for (int c = 0; c < 4; ++c) PutInt(want[kVideo], static_cast<std::size_t>(c) * 72 + 20, 256);
  EXPECT_EQ(Snapshot(dvr), want);
}

// Ports: every check runs before the first call, so a refused Save sends
// nothing at all.
TEST_F(NetworkCfgTest, PortRulesRefuseBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    std::function<void(DvrUnderTest&)> device;  // before the load
    // Either function may be left empty. Calling an empty std::function throws, which is why the
    // loop tests them first.
    std::function<void(Page&, DvrUnderTest&)> edit;
    const char* message;
  };
  // The mobile port belongs to another page's record. Save refuses without a single request, so
  // the page must know this port from an earlier read, and the test has to change it before the
  // load.
  auto mobile_port = [](DvrUnderTest& d, std::uint16_t p) {
    Bytes owsp = Stored(d, "QZ_ZOPT_NET_MOBILE_GetOwspAttr");
    owsp[0] = static_cast<std::uint8_t>(p);
    owsp[1] = static_cast<std::uint8_t>(p >> 8);
    d.sim->mctp().Store("QZ_ZOPT_NET_MOBILE_GetOwspAttr", "", {owsp, 1});
  };
  // The clash with mobile port 80 needs no edit, as the device's own web port is 80 already. Port
  // 0 has to come from the device because the edit refuses it, and it is reported as an invalid
  // value, not as a conflict.
  const Case cases[] = {
      {"media equals web", {}, [](Page& p, DvrUnderTest&) { Enter(p.Edit(Page::kIdMediaPort), "80"); },
       "IDS_MSGPORTCONFLICT"},
      {"web equals the command port", {},
       [](Page& p, DvrUnderTest& d) { Enter(p.Edit(Page::kIdWebPort), QString::number(d.sim->rpc_port())); },
       "IDS_MSGPORTCONFLICT"},
      {"media equals the mobile port", [&](DvrUnderTest& d) { mobile_port(d, 9100); },
       [](Page& p, DvrUnderTest&) { Enter(p.Edit(Page::kIdMediaPort), "9100"); }, "IDS_MSGPORTCONFLICT"},
      {"web equals the mobile port", [&](DvrUnderTest& d) { mobile_port(d, 80); }, {}, "IDS_MSGPORTCONFLICT"},
      {"media port 0 from the device",
       [](DvrUnderTest& d) { d.sim->mctp().Store(kMediaPort, "", {Port(0), 1}); }, {}, "IDS_INVALIDPARA"},
  };
  for (const Case& c : cases) {
    // Each case gets its own simulator, so a record changed for one does not reach the next.
    DvrUnderTest dvr;
    if (c.device) c.device(dvr);
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0) << c.what;
    if (c.edit) c.edit(*page, dvr);
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{c.message}) << c.what;
    EXPECT_TRUE(RpcMethods(dvr).empty()) << c.what;
  }
}

TEST_F(NetworkCfgTest, RefusedEntriesKeepTheStoredValue) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  struct Case {
    int id;
    QString typed;
    QString shown_after;
  };
  // "1.2.3" is a short form that inet_addr itself would take, but the page wants four parts. The
  // long texts are exactly as long as their fields, 128, 32 and 64 bytes, which leaves no room for
  // the terminating zero.
  const Case cases[] = {
      {Page::kIdIp, "1.2.3", "127.0.0.1"},
      {Page::kIdIp, "300.1.1.1", "127.0.0.1"},
      {Page::kIdMask, "255.255.255.255", "255.0.0.0"},
      {Page::kIdGateway, "10.0.0.1x", "127.0.0.1"},
      {Page::kIdDns, "", "127.0.0.53"},
      {Page::kIdMediaPort, "0", QString::number(dvr.sim->port())},
      {Page::kIdMediaPort, "", QString::number(dvr.sim->port())},
      {Page::kIdWebPort, "65536", "80"},
      {Page::kIdWebPort, "-1", "80"},
      {Page::kIdHost, QString(128, 'h'), "dvrsim.example.org"},
      {Page::kIdDdnsUser, QString(32, 'u'), "dnsuser"},
      {Page::kIdDdnsPassword, QString(64, 'p'), "ddns-Seed5"},
  };
  for (const Case& c : cases) {
    messages_.seen.clear();
    Enter(page->Edit(c.id), c.typed);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDPARA"}) << c.id << " " << c.typed.toStdString();
    EXPECT_EQ(page->Edit(c.id)->text(), c.shown_after) << c.id;
  }
  // A good mask after the refused one shows that a refusal does not block the edit. It is also the
  // one interface change the later Save has to carry.
  Enter(page->Edit(Page::kIdMask), "255.255.255.0");
  EXPECT_EQ(page->Edit(Page::kIdMask)->text(), "255.255.255.0");
  // The PPPoE name takes 31 bytes at most.
  Choose(page->PppoeList(), 1);
  const QString name31(31, 'n');
  Enter(page->Edit(Page::kIdPppoeUser), name31);
  messages_.seen.clear();
  Enter(page->Edit(Page::kIdPppoeUser), QString(32, 'x'));
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_INVALIDPARA"});
  // The refused name gives way to the last accepted one, not to the name the device had.
  EXPECT_EQ(page->Edit(Page::kIdPppoeUser)->text(), name31);

  Save(*page, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  const Bytes pppoe = Stored(dvr, kPppoe);
  // The name field runs from 72 to 103, so 31 bytes and a zero fill it exactly; the password
  // starts at 104.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pppoe.data()) + 72), name31.toStdString());
  const Bytes netdev = Stored(dvr, kNetdev, "DVRSIM");
  EXPECT_EQ(Bytes(netdev.begin() + 64, netdev.begin() + 72), (Bytes{127, 0, 0, 1, 255, 255, 255, 0}));
  const Bytes ddns = Stored(dvr, kDdns);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ddns.data()) + 72), "dvrsim.example.org");
}

TEST_F(NetworkCfgTest, PppoeTakesOverTheAddressing) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Choose(page->PppoeList(), 1);
  EXPECT_EQ(page->Edit(Page::kIdPppoeUser)->text(), "dialer7");
  EXPECT_EQ(page->Edit(Page::kIdPppoePassword)->text(), "ppp-Seed4");
  EXPECT_TRUE(page->Edit(Page::kIdPppoeUser)->isEnabled());
  // The list moves to the DHCP entry and locks, but this is display: the DHCP record is not
  // changed by it, as the checks after the Save confirm.
  EXPECT_EQ(page->AddressingList()->currentIndex(), 0);
  EXPECT_FALSE(page->AddressingList()->isEnabled());
  for (int id : {Page::kIdIp, Page::kIdMask, Page::kIdDns, Page::kIdGateway}) {
    EXPECT_TRUE(page->Edit(id)->text().isEmpty()) << id;
    EXPECT_FALSE(page->Edit(id)->isEnabled()) << id;
  }
  // The DHCP record keeps its value: Save still sends the interface.
  Save(*page, dvr);
  EXPECT_EQ(RpcMethods(dvr), kManualSaveOrder);
  // The mode is a four-byte value at the start of the record; its low byte is enough for the
  // comparison.
  EXPECT_EQ(Stored(dvr, kPppoe)[0], Page::kModePppoe);
  EXPECT_EQ(Stored(dvr, kDhcp)[64], 0);

  // The device reports PPPoE on: the same locks after a load.
  auto fresh = Make(dvr.session);
  ASSERT_EQ(fresh->LoadParams(), 0);
  EXPECT_EQ(fresh->PppoeList()->currentIndex(), 1);
  EXPECT_FALSE(fresh->AddressingList()->isEnabled());
  EXPECT_TRUE(fresh->Edit(Page::kIdIp)->text().isEmpty());
  // Off again frees the list; the address edits stay as they were.
  Choose(fresh->PppoeList(), 0);
  EXPECT_TRUE(fresh->AddressingList()->isEnabled());
  EXPECT_FALSE(fresh->Edit(Page::kIdPppoeUser)->isEnabled());
  EXPECT_TRUE(fresh->Edit(Page::kIdIp)->text().isEmpty());
  // Switching PPPoE off leaves the mode at DHCP and not at manual, although the DHCP record on the
  // device still holds 0. The operator has to choose manual addressing again.
  EXPECT_EQ(fresh->PppoeRecord().mode, Page::kModeDhcp);
}

TEST_F(NetworkCfgTest, ScrambledPasswordsTravelScrambledAndShowPlain) {
  DvrUnderTest dvr;
  // The flag belongs to the session and is set before the page loads, so reading and writing
  // passwords follow the same rule.
  dvr.session->SetPasswordScrambled(true);
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  Choose(page->PppoeList(), 1);
  Enter(page->Edit(Page::kIdPppoePassword), "dial-Secret8");
  Enter(page->Edit(Page::kIdDdnsPassword), "dyn-Secret6");
  Save(*page, dvr);
  ASSERT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  // Builds the 64-byte field expected on the device: the encoded text without its last character,
  // followed by zeros.
  auto field = [](const char* plain) {
    const std::string encoded = PasswordDEcoder().Encode(plain, "qmorad");
    Bytes f(64, 0);
    std::copy(encoded.begin(), encoded.end() - 1, f.begin());
    return f;
  };
  const Bytes pppoe = Stored(dvr, kPppoe), ddns = Stored(dvr, kDdns);
  // The password fields are 64 bytes wide in both records, at 104 for PPPoE and at 240 for DDNS.
  // Comparing the full width also checks that nothing of a former password is left behind the new
  // one.
  EXPECT_EQ(Bytes(pppoe.begin() + 104, pppoe.begin() + 168), field("dial-Secret8"));
  EXPECT_EQ(Bytes(ddns.begin() + 240, ddns.begin() + 304), field("dyn-Secret6"));
  // Plain again after a refresh, and after switching the blocks off and on.
  ClickButton(page->RefreshButton());
  EXPECT_EQ(page->Edit(Page::kIdPppoePassword)->text(), "dial-Secret8");
  EXPECT_EQ(page->Edit(Page::kIdDdnsPassword)->text(), "dyn-Secret6");
  // Switching DDNS off blanks the edit but keeps the password in the page's record, so switching
  // it on again brings it back without a read.
  Choose(page->DdnsList(), 0);
  EXPECT_TRUE(page->Edit(Page::kIdDdnsPassword)->text().isEmpty());
  Choose(page->DdnsList(), 1);
  EXPECT_EQ(page->Edit(Page::kIdDdnsPassword)->text(), "dyn-Secret6");
}

TEST_F(NetworkCfgTest, FailuresStopTheSaveAndUnreadRecordsAreNeverSent) {
  DvrUnderTest dvr;
  auto page = Make(dvr.session);
  ASSERT_EQ(page->LoadParams(), 0);
  // A refusal part-way: what came before reached the device, nothing after.
  struct Case {
    std::size_t failing;  // index in the manual order
    const char* code;
  };
  // The cases fail the DHCP write, the media port write, the gateway read in the middle of the
  // save, and the DDNS write. Reads made during a save therefore stop it just as writes do.
  for (const Case& c : {Case{0, "-1"}, Case{4, "5"}, Case{7, "-1"}, Case{10, "3"}}) {
    for (std::size_t i = 0; i < c.failing; ++i) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript({.return_code = c.code});
    Save(*page, dvr);
    EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_MSGSAVEFAILED"}) << c.failing;
    // The failing call is in the log too, so the expected list is one longer than its index: case
    // 4 expects five calls.
    EXPECT_EQ(RpcMethods(dvr), std::vector<std::string>(kManualSaveOrder.begin(),
                                                        kManualSaveOrder.begin() + static_cast<long>(c.failing) + 1))
        << c.failing;
  }

  // A failed read: one box naming the page; that record is never sent.
  auto fresh = Make(dvr.session);
  messages_.seen.clear();
  // The ten empty entries let the earlier requests through. A read added to or taken from the load
  // before PPPoE would move the failure to another record.
  for (int i = 0; i < 10; ++i) dvr.sim->mctp().PushScript({});  // device info, caps, the reads before PPPoE
  dvr.sim->mctp().PushScript({.status = 500});
  ASSERT_EQ(fresh->LoadParams(), 0);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"Network Cfg:IDS_MSGREFRESHFAILED"});
  Save(*fresh, dvr);
  EXPECT_EQ(MessageTexts(messages_), std::vector<QString>{"IDS_GET_PARA_FAIL"});
  // One unread record holds back the entire save, including the records that were read well.
  EXPECT_TRUE(RpcMethods(dvr).empty());
  // Without a session nothing happens.
  Page none(config::PageContext{&op_, &worker_, {}});
  // Both entry points return -1 without a session, whereas a read that fails on the device still
  // returns 0.
  EXPECT_EQ(none.LoadParams(), -1);
  EXPECT_EQ(none.RefreshParams(true), -1);
}

TEST_F(NetworkCfgTest, WriteButtonsNeedTheCapabilityBit) {
  // The two values differ in bit 8 alone: 0x1F has it and 0x17 does not. Refresh stays visible in
  // both cases because reading needs no write right.
  for (const std::int32_t capability : {0x1F, 0x17}) {
    DvrUnderTest dvr(9, 4, [&](dvrsim::DvrSimConfig& c) { c.capability = capability; });
    auto page = Make(dvr.session);
    ASSERT_EQ(page->LoadParams(), 0);
    const bool may_write = (capability & 8) != 0;
    EXPECT_EQ(page->SaveButton()->isVisible(), may_write) << capability;
    EXPECT_EQ(page->RestoreButton()->isVisible(), may_write) << capability;
    EXPECT_TRUE(page->RefreshButton()->isVisible());
  }
}

}  // namespace
}  // namespace palomer::test

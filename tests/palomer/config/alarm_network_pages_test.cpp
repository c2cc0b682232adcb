// The e-mail, video cover, alarm output, network, image and colour pages of
// cameras and NVRs: their edge cases against the camera simulator.
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSlider>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "camera_page_fixture.h"
#include "config/ipc_nvr/dlg_channel_alarm_nvr.h"
#include "config/ipc_nvr/dlg_chn_color_nvr.h"
#include "config/ipc_nvr/dlg_ipc_alarm.h"
#include "config/ipc_nvr/dlg_ipc_email.h"
#include "config/ipc_nvr/dlg_ipc_image_set.h"
#include "config/ipc_nvr/dlg_ipc_net.h"
#include "config/ipc_nvr/dlg_shelter_ipc.h"

namespace palomer::test {
namespace {

using namespace palomer::config;
using Bytes = std::vector<std::uint8_t>;

template <class Record>
std::uint32_t Word(const Record& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void PutWord(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

class AlarmNetworkPages : public CameraPageTest {};

// Pages whose first read failed, or whose device was replaced since, send
// nothing: Save asks for a read first.
TEST_F(AlarmNetworkPages, NoSaveWithoutAGoodReadFromTheSession) {
  struct Case {
    const char* name;
    bool nvr;
    std::function<std::unique_ptr<CIpcConfigPage>()> make;
    std::uint32_t refused_get;
    std::vector<std::uint32_t> sets;
  };
  const auto make = [this]<class P>(P*) {
    return [this] { return std::unique_ptr<CIpcConfigPage>(new P(PageContext{&op_, &worker_})); };
  };
  const Case cases[] = {
      {"e-mail", false, make(static_cast<CDlgIpcEmail*>(nullptr)), 0x10000025, {300}},
      {"video cover", false, make(static_cast<CDlgShelterIpc*>(nullptr)), 0x1000001A, {287}},
      {"alarm output", true, make(static_cast<CDlgIpcAlarm*>(nullptr)), 0x1000001B, {288}},
      {"network", false, make(static_cast<CDlgIpcNet*>(nullptr)), 0x10000021, {296}},
      {"image: colour", false, make(static_cast<CDlgIpcImageSet*>(nullptr)), 0x10000007, {267, 268}},
      {"image: flip", false, make(static_cast<CDlgIpcImageSet*>(nullptr)), 0x10000008, {267, 268}},
      {"NVR colour", true, make(static_cast<CDlgChnColorNVR*>(nullptr)), 0x10000007, {267}},
      {"channel alarm: timing", true, make(static_cast<CDlgChannelAlarmNVR*>(nullptr)), 0x10000017,
       {284, 285, 286}},
      {"channel alarm: motion", true, make(static_cast<CDlgChannelAlarmNVR*>(nullptr)), 0x10000018,
       {284, 285, 286}},
  };
  CameraUnderTest camera({});
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraUnderTest& device = c.nvr ? nvr : camera;
    device.sim->SetScript(c.refused_get, Refusal());
    auto page = c.make();
    page->SetSession(device.session);
    page->LoadParams();
    const auto sent = [&] {
      std::size_t n = 0;
      for (std::uint32_t code : c.sets) n += CommandsOf(device, code).size();
      return n;
    };
    const std::size_t before = sent();
    messages_.seen.clear();
    Click(page.get(), "save");
    EXPECT_EQ(Messages(), std::vector<QString>{"IDS_GET_PARA_FAIL"});
    EXPECT_EQ(sent(), before);
    device.sim->ClearScripts();

    // A good read, then the session handed over again as another device's:
    // what was read belongs to the old one.
    page->LoadParams();
    CameraUnderTest other({.nvr = c.nvr, .channels = c.nvr ? 4 : 1});
    page->SetSession(other.session);
    messages_.seen.clear();
    Click(page.get(), "save");
    EXPECT_EQ(Messages(), std::vector<QString>{"IDS_GET_PARA_FAIL"});
    for (std::uint32_t code : c.sets) EXPECT_TRUE(CommandsOf(other, code).empty()) << code;
  }
}

TEST_F(AlarmNetworkPages, EmailAuthenticationPortAndFieldLimits) {
  CameraUnderTest camera({});
  auto page = Make<CDlgIpcEmail>(camera);
  Bytes rec = RecordOf(camera, 0x10000025);
  // Authentication 3 (off) disables the account edits and goes back as 3;
  // any other value enables them and goes back as 2.
  struct Auth {
    std::uint8_t reported;
    bool enabled;
    std::uint8_t sent;
  };
  for (const Auth& a : {Auth{3, false, 3}, Auth{2, true, 2}, Auth{0, true, 2}, Auth{9, true, 2}}) {
    SCOPED_TRACE(a.reported);
    rec[429] = a.reported;
    camera.sim->PutRecord(0x10000025, rec);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(page->Edit(CDlgIpcEmail::kUser)->isEnabled(), a.enabled);
    EXPECT_EQ(page->Edit(CDlgIpcEmail::kPassword)->isEnabled(), a.enabled);
    messages_.seen.clear();
    page->Save();
    EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
    const Bytes sent = CommandsOf(camera, 300).back().request.payload;
    ASSERT_EQ(sent.size(), 432u);
    EXPECT_EQ(Word(sent, 0), 432u);
    EXPECT_EQ(sent[429], a.sent);
    EXPECT_EQ(sent[428], 1);
    EXPECT_EQ(sent[430], 0);
    EXPECT_EQ(sent[431], 1);
  }

  // Ports: 1..65535 are sent; anything else is refused before sending.
  struct Port {
    const char* text;
    bool sent;
  };
  for (const Port& p : {Port{"1", true}, Port{"65535", true}, Port{" 25 ", true}, Port{"0", false},
                        Port{"65536", false}, Port{"-1", false}, Port{"25x", false}, Port{"", false}}) {
    SCOPED_TRACE(p.text);
    page->Port()->setText(QString::fromLatin1(p.text));
    const auto before = CommandsOf(camera, 300).size();
    messages_.seen.clear();
    page->Save();
    EXPECT_EQ(CommandsOf(camera, 300).size(), before + (p.sent ? 1 : 0));
    EXPECT_EQ(Messages(), std::vector<QString>{p.sent ? "IDS_MSGSAVESUCCESS" : "IDS_INVALIDPARA"});
    if (p.sent) {
      EXPECT_EQ(Word(CommandsOf(camera, 300).back().request.payload, 424), QString(p.text).trimmed().toUInt());
    }
  }

  // Each edit holds its field less the terminator; a GBK text is cut at a
  // character boundary and never reaches the fields that follow.
  page->Port()->setText("25");
  EXPECT_EQ(page->Edit(CDlgIpcEmail::kMessage)->maxLength(), 163);
  EXPECT_EQ(page->Edit(CDlgIpcEmail::kServer)->maxLength(), 31);
  page->Edit(CDlgIpcEmail::kMessage)->setText(QString(200, QChar(0x6D4B)));  // two GBK bytes each
  page->Edit(CDlgIpcEmail::kSubject)->setText(QString(31, QChar(0x6D4B)));
  page->Encryption()->setChecked(false);
  page->Save();
  const Bytes sent = CommandsOf(camera, 300).back().request.payload;
  EXPECT_NE(sent[260 + 161], 0);  // 81 whole characters,
  EXPECT_EQ(sent[260 + 162], 0);  // then zero
  EXPECT_EQ(sent[260 + 163], 0);
  EXPECT_EQ(sent[228 + 30], 0);  // subject: 15 characters, 30 bytes
  EXPECT_EQ(sent[228 + 31], 0);
  EXPECT_NE(sent[228 + 29], 0);
  EXPECT_EQ(Word(sent, 424), 25u);
  EXPECT_EQ(sent[428], 0);
  EXPECT_EQ(sent[429], 2);

  // The hidden lists and the hidden restore button change nothing.
  EXPECT_TRUE(page->Authentication()->isHidden());
  EXPECT_TRUE(page->EmailSwitch()->isHidden());
  EXPECT_TRUE(page->RestoreButton()->isHidden());
  page->EmailSwitch()->setCurrentIndex(1);
  page->RestoreButton()->click();
  page->Save();
  EXPECT_EQ(CommandsOf(camera, 300).back().request.payload, sent);
}

// Passwords typed into the e-mail page reach the camera and nowhere else:
// not the operation log, not the program's output, not the camera's log.
TEST_F(AlarmNetworkPages, EmailPasswordIsNeverLoggedOrEchoed) {
  CameraUnderTest camera({});
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("email_pw_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  FakeOperator op{"Admin", 0x3FF, folder.string() + "/"};
  const std::string log_path = (folder / "camera.log").string();
  ASSERT_TRUE(camera.sim->SetLogFile(log_path));
  const std::string secret = "Tr0ub4dor&3";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  {
    auto page = std::make_unique<CDlgIpcEmail>(PageContext{&op, &worker_});
    page->SetSession(camera.session);
    ASSERT_EQ(page->LoadParams(), 0);
    QLineEdit* password = page->Edit(CDlgIpcEmail::kPassword);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->clear();
    QTest::keyClicks(password, QString::fromStdString(secret));
    EXPECT_EQ(password->text().toStdString(), secret);
    EXPECT_FALSE(password->displayText().contains(QStringLiteral("Tr0ub")));
    page->Save();
    page->Refresh();
    page->Port()->setText("x");  // a refused save says nothing of the password either
    page->Save();
  }
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  // The camera took it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(RecordOf(camera, 0x10000025).data() + 68)), secret);
  std::string hex;
  for (unsigned char ch : secret) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", ch);
    hex += two;
  }
  std::ifstream in(log_path);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_FALSE(log.str().empty());
  for (const std::string& where : {out, log.str()}) {
    EXPECT_EQ(where.find(secret), std::string::npos);
    EXPECT_EQ(where.find(hex), std::string::npos);
  }
  for (const auto& m : messages_.seen) EXPECT_FALSE(m.text.contains(QString::fromStdString(secret)));
  std::ifstream op_log(op.Log().path());
  std::stringstream op_text;
  op_text << op_log.rdbuf();
  EXPECT_EQ(op_text.str().find(secret), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST_F(AlarmNetworkPages, VideoCoverSensitivityFailuresAndUnknownValues) {
  CameraUnderTest camera({});
  auto page = Make<CDlgShelterIpc>(camera);
  // An unreachable camera: the page's message, and a failed load.
  camera.sim->SetScript(0x1000001A, Refusal());
  EXPECT_EQ(page->LoadParams(), -1);
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  camera.sim->ClearScripts();

  // A sensitivity byte beyond the list shows no selection and goes back as
  // read; the request names channel 0 with the full size.
  Bytes rec = RecordOf(camera, 0x1000001A);
  rec[12] = 7;
  camera.sim->PutRecord(0x1000001A, rec);
  ASSERT_EQ(page->LoadParams(), 0);
  EXPECT_EQ(page->Sensitivity()->currentIndex(), -1);
  const Bytes get = CommandsOf(camera, 0x1000001A).back().request.payload;
  ASSERT_EQ(get.size(), 284u);
  EXPECT_EQ(Word(get, 0), 284u);
  EXPECT_EQ(get[4], 0);
  page->Save();
  EXPECT_EQ(CommandsOf(camera, 287).back().request.payload, rec);

  // A refused write keeps the choice; the same save goes out again.
  page->AlarmBox()->setChecked(false);
  camera.sim->SetScript(287, Refusal());
  messages_.seen.clear();
  page->Save();
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVEFAILED", "IDS_MSGSAVEFAILED"}));
  const auto sets = CommandsOf(camera, 287);
  EXPECT_EQ(sets[sets.size() - 1].request.payload, sets[sets.size() - 2].request.payload);
  EXPECT_EQ(sets.back().request.payload[8], 0);
  EXPECT_FALSE(page->AlarmBox()->isChecked());
}

TEST_F(AlarmNetworkPages, AlarmOutputRestoreTurnsEveryLinkOn) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<CDlgIpcAlarm>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  const Bytes before = RecordOf(nvr, 0x1000001B);
  EXPECT_EQ(Word(CommandsOf(nvr, 0x1000001B).back().request.payload, 0), 16u);
  // The storage-card pair is never visible, yet goes back as read.
  EXPECT_TRUE(page->Box(6)->isHidden());
  page->Save();
  Bytes expected = before;
  expected[15] = 1;
  EXPECT_EQ(RecordOf(nvr, 0x1000001B), expected);

  page->Restore();
  EXPECT_EQ(RecordOf(nvr, 0x1000001B), expected);  // nothing sent yet
  EXPECT_EQ(page->LowSpaceBuzzer()->currentText(), "1G");
  page->Save();
  const Bytes after = RecordOf(nvr, 0x1000001B);
  for (std::size_t at = 4; at <= 13; ++at) EXPECT_EQ(after[at], 1) << at;
  EXPECT_EQ(after[14], before[14]);
  EXPECT_EQ(after[15], 1);

  nvr.sim->SetScript(0x1000001B, Refusal());
  messages_.seen.clear();
  EXPECT_EQ(page->LoadParams(), -1);
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_TRUE(page->Box(0)->isChecked());
}

TEST_F(AlarmNetworkPages, NetworkPortRule) {
  CameraUnderTest camera({});
  auto page = Make<CDlgIpcNet>(camera);
  ASSERT_EQ(page->LoadParams(), 0);
  struct Case {
    const char* port;
    bool sent;
  };
  for (const Case& c : {Case{"80", true}, Case{"1024", true}, Case{"32767", true}, Case{"81", false},
                        Case{"1023", false}, Case{"32768", false}, Case{"0", false}, Case{"-1", false},
                        Case{"4294967376", false}, Case{"", false}}) {
    SCOPED_TRACE(c.port);
    page->Refresh();
    page->PortEdit()->setText(QString::fromLatin1(c.port));
    const auto before = CommandsOf(camera, 296).size();
    messages_.seen.clear();
    page->Save();
    ASSERT_EQ(CommandsOf(camera, 296).size(), before + (c.sent ? 1 : 0));
    ASSERT_EQ(messages_.seen.size(), 1u);
    if (!c.sent) {
      EXPECT_EQ(messages_.seen[0].text, "IDS_PORTIDS_INVALIDPARA");
      continue;
    }
    EXPECT_EQ(Word(CommandsOf(camera, 296).back().request.payload, 152), QString(c.port).toUInt());
    // The port changed (5000 before): the device may now be elsewhere.
    EXPECT_EQ(messages_.seen[0].text,
              QString("IDS_IPORPORTCHANGEIP: 192.168.1.64Port: %1").arg(QString::fromLatin1(c.port)));
  }
}

TEST_F(AlarmNetworkPages, NetworkAddressesChangesAndRefusals) {
  CameraUnderTest camera({});
  auto page = Make<CDlgIpcNet>(camera);
  page->show();
  ASSERT_EQ(page->LoadParams(), 0);

  // Leaving an address field checks it; the text stays as typed.
  struct Addr {
    const char* text;
    bool good;
  };
  const Addr addresses[] = {{"10.1.2.3", true},     {"255.255.255.255", true}, {"0.0.0.0", true},
                            {"10.1.2", false},      {"10.1.2.256", false},     {"10.1.2.3.4", false},
                            {"10.1..3", false},     {"a.b.c.d", false},        {"", false},
                            {"10.1.2.-3", false},   {"1000.1.2.3", false}};
  for (const Addr& a : addresses) {
    SCOPED_TRACE(a.text);
    QLineEdit* edit = page->AddressEdit(CDlgIpcNet::kDns1);
    edit->setText(QString::fromLatin1(a.text));
    messages_.seen.clear();
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(Messages().size(), a.good ? 0u : 1u);
    EXPECT_EQ(edit->text(), QString::fromLatin1(a.text));
    // Save sends nothing while an address is bad.
    const auto before = CommandsOf(camera, 296).size();
    messages_.seen.clear();
    page->Save();
    EXPECT_EQ(CommandsOf(camera, 296).size(), before + (a.good ? 1 : 0));
    if (!a.good) {
      EXPECT_EQ(Messages(), std::vector<QString>{"IDS_INVALIDPARA"});
    }
  }

  // -5 from the device: taken only when the address or port changed.
  struct Reply {
    const char* ip;
    const char* port;
    bool refuse;
    QString message;
  };
  const Reply replies[] = {
      {"192.168.1.64", "5000", true, "IDS_MSGSAVEFAILED"},
      {"192.168.1.64", "5000", false, "IDS_MSGSAVESUCCESS"},
      {"192.168.1.99", "5000", true, "IDS_IPORPORTCHANGEIP: 192.168.1.99Port: 5000"},
      {"192.168.1.64", "8000", true, "IDS_IPORPORTCHANGEIP: 192.168.1.64Port: 8000"},
      {"192.168.1.99", "8000", false, "IDS_IPORPORTCHANGEIP: 192.168.1.99Port: 8000"},
  };
  for (const Reply& r : replies) {
    SCOPED_TRACE(std::string(r.ip) + ":" + r.port);
    camera.sim->ClearScripts();
    camera.sim->PutRecord(0x10000021, [&] {
      Bytes rec = RecordOf(camera, 0x10000021);
      PutWord(rec, 8, 192), PutWord(rec, 12, 168), PutWord(rec, 16, 1), PutWord(rec, 20, 64);
      PutWord(rec, 152, 5000);
      return rec;
    }());
    page->Refresh();
    page->AddressEdit(CDlgIpcNet::kDns1)->setText("192.168.1.2");
    page->AddressEdit(CDlgIpcNet::kIp)->setText(QString::fromLatin1(r.ip));
    page->PortEdit()->setText(QString::fromLatin1(r.port));
    if (r.refuse) camera.sim->SetScript(296, Refusal());
    messages_.seen.clear();
    page->Save();
    EXPECT_EQ(Messages(), std::vector<QString>{r.message});
  }
  camera.sim->ClearScripts();

  // Switching to DHCP disables the address edits and saves mode 0; the DNS
  // choice is the page's own and never reaches the record.
  page->Refresh();
  page->IpType()->setCurrentIndex(1);
  EXPECT_FALSE(page->AddressEdit(CDlgIpcNet::kIp)->isEnabled());
  page->DnsType()->setCurrentIndex(1);
  EXPECT_FALSE(page->AddressEdit(CDlgIpcNet::kDns1)->isEnabled());
  const Bytes before = RecordOf(camera, 0x10000021);
  page->Save();
  Bytes expected = before;
  PutWord(expected, 4, 0);
  PutWord(expected, 184, 1);
  EXPECT_EQ(RecordOf(camera, 0x10000021), expected);
  page->Refresh();
  EXPECT_EQ(page->IpType()->currentIndex(), 1);
  EXPECT_FALSE(page->AddressEdit(CDlgIpcNet::kGateway)->isEnabled());
}

// On an NVR the port shown is the NVR's, and the rule applies to it, not
// to whatever the camera port field holds.
TEST_F(AlarmNetworkPages, NetworkNvrPortIsTheOneShown) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  Bytes rec = RecordOf(nvr, 0x10000021);
  PutWord(rec, 152, 0);
  nvr.sim->PutRecord(0x10000021, rec);
  auto page = Make<CDlgIpcNet>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  page->Save();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});
  const Bytes sent = CommandsOf(nvr, 296).back().request.payload;
  EXPECT_EQ(Word(sent, 152), 0u);
  EXPECT_EQ(Word(sent, 156), 6001u);
}

TEST_F(AlarmNetworkPages, ImageReadFailuresAndSwitchTexts) {
  CameraUnderTest camera({});
  auto page = Make<CDlgIpcImageSet>(camera);
  struct Read {
    std::vector<std::uint32_t> refused;
    QString message;  // empty: none
    int hue;          // slider after the read
  };
  const Read reads[] = {
      {{0x10000007}, "ColorAttrIDS_MSGREFRESHFAILED", 50},
      {{0x10000008}, "ImageAttrIDS_MSGREFRESHFAILED", 40},
      {{0x10000007, 0x10000008}, "IDS_MSGREFRESHFAILED", 40},
      {{}, "", 40},
  };
  for (const Read& r : reads) {
    camera.sim->ClearScripts();
    for (std::uint32_t code : r.refused) camera.sim->SetScript(code, Refusal());
    messages_.seen.clear();
    EXPECT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(Messages(), r.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{r.message});
    EXPECT_EQ(page->Sliders().Slider(ColourSliders::kHue)->value(), r.hue);
  }

  // "ON" is not "on": shown off and saved as "off", the field's tail kept.
  Bytes image = RecordOf(camera, 0x10000008);
  std::memcpy(image.data() + 69, "ON\0", 3);
  std::memcpy(image.data() + 101, "on\0Z", 4);
  camera.sim->PutRecord(0x10000008, image);
  Bytes colour = RecordOf(camera, 0x10000007);
  PutWord(colour, 16, 140);  // contrast beyond the slider: saved as its end
  camera.sim->PutRecord(0x10000007, colour);
  page->Refresh();
  EXPECT_EQ(page->Flip()->currentIndex(), 1);
  EXPECT_EQ(page->Mirror()->currentIndex(), 0);
  page->Save();
  Bytes saved = RecordOf(camera, 0x10000008);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 69)), "off");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 101)), "on");
  EXPECT_EQ(saved[104], 'Z');
  EXPECT_EQ(Word(RecordOf(camera, 0x10000007), 16), 100u);

  // Restore then Save: every colour 50, both switches off.
  page->Restore();
  page->Save();
  colour = RecordOf(camera, 0x10000007);
  for (std::size_t at : {8, 12, 16, 20}) EXPECT_EQ(Word(colour, at), 50u) << at;
  saved = RecordOf(camera, 0x10000008);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 69)), "off");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data() + 101)), "off");

  // Either write refused fails the save.
  for (std::uint32_t code : {268u, 267u}) {
    camera.sim->ClearScripts();
    camera.sim->SetScript(code, Refusal());
    messages_.seen.clear();
    page->Save();
    EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGSAVEFAILED"}) << code;
  }
}

TEST_F(AlarmNetworkPages, NvrColourSavesTheShownChannelOnly) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  Bytes ch3 = RecordOf(nvr, 0x10000007, 3);
  PutWord(ch3, 8, 150);  // hue beyond the slider
  nvr.sim->PutRecord(0x10000007, ch3);
  auto page = Make<CDlgChnColorNVR>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  // One get per channel, each of the full size with its channel word.
  const auto gets = CommandsOf(nvr, 0x10000007);
  ASSERT_EQ(gets.size(), 4u);
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(gets[static_cast<std::size_t>(ch)].request.payload.size(), 32u);
    EXPECT_EQ(Word(gets[static_cast<std::size_t>(ch)].request.payload, 4), static_cast<std::uint32_t>(ch));
  }

  // Moves on channel 2, then channel 3 shown and saved: channel 3 only, its
  // out-of-range hue unchanged.
  page->Channels()->setCurrentIndex(1);
  page->Sliders().Slider(ColourSliders::kSaturation)->setValue(5);
  page->Channels()->setCurrentIndex(3);
  EXPECT_EQ(page->Sliders().Slider(ColourSliders::kHue)->value(), 100);
  page->Sliders().Slider(ColourSliders::kContrast)->setValue(11);
  page->Save();
  const auto sets = CommandsOf(nvr, 267);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(Word(sets[0].request.payload, 4), 3u);
  EXPECT_EQ(Word(RecordOf(nvr, 0x10000007, 3), 8), 150u);
  EXPECT_EQ(Word(RecordOf(nvr, 0x10000007, 3), 16), 11u);
  EXPECT_EQ(Word(RecordOf(nvr, 0x10000007, 1), 12), 56u);  // as the NVR had it
  page->Channels()->setCurrentIndex(1);
  EXPECT_EQ(page->Sliders().Slider(ColourSliders::kSaturation)->value(), 5);  // the unsaved move

  // Restore changes the shown channel only.
  page->Restore();
  EXPECT_EQ(page->Record(1).values[ColourSliders::kSaturation], 50);
  EXPECT_EQ(page->Record(3).values[ColourSliders::kContrast], 11);

  // A read that fails for one channel says so once and keeps that channel.
  nvr.sim->SetScript(0x10000007, Refusal(2));
  messages_.seen.clear();
  page->Refresh();
  EXPECT_EQ(Messages(), std::vector<QString>{"IDS_MSGREFRESHFAILED"});
  EXPECT_EQ(page->Record(1).values[ColourSliders::kSaturation], 56);  // read again
}

}  // namespace
}  // namespace palomer::test

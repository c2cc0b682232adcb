// The camera and NVR pages, each read from a simulated camera or 4-channel
// NVR whose settings differ in every field, edited and saved: the page shows
// what the device holds, and afterwards the device holds the edits, the
// bytes the pages always write, and every other byte as before. (The time
// page has its own round trip: its clock moves on by the time elapsed.)
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "camera_page_fixture.h"
#include "config/ipc_nvr/dlg_channel_alarm_nvr.h"
#include "config/ipc_nvr/dlg_chn_color_nvr.h"
#include "config/ipc_nvr/dlg_ipc_alarm.h"
#include "config/ipc_nvr/dlg_ipc_email.h"
#include "config/ipc_nvr/dlg_ipc_image_set.h"
#include "config/ipc_nvr/dlg_ipc_net.h"
#include "config/ipc_nvr/dlg_record_mode_nvr.h"
#include "config/ipc_nvr/dlg_shelter_ipc.h"
#include "config/ipc_nvr/dlg_user_nvr.h"
#include "config/ipc_nvr/ipc_user_page.h"
#include "config/ipc_nvr/mobile_page.h"
#include "config/ipc_nvr/nvr_ptz_page.h"
#include "config/ipc_nvr/video_set_page.h"
#include "ui/grid_ctrl.h"
#include "ui/label.h"
#include "ui/led_button.h"

namespace palomer::test {
namespace {

using namespace palomer::config;
using Bytes = std::vector<std::uint8_t>;

// Lowest byte first, whatever the host's byte order: 587 is 0x024B and gives 4B 02 00 00.
Bytes W(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
Bytes Words(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (auto v : values) {
    const Bytes w = W(v);
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}
// The zero padding is part of the expectation: when "Alarm!" replaces "Camera alarm", the six
// leftover characters must be cleared too. The text must not be longer than width, because the
// copy has no check of its own.
Bytes T(const std::string& text, std::size_t width) {
  Bytes out(width, 0);
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

// kUserGet is the one code that Held() looks up by account instead of by channel. Stream records
// are told apart by kind: the video case uses 0 and 1, the mobile case 2.
constexpr std::uint32_t kUserGet = 0x1000001E, kStreamGet = 0x1000000E, kMobileKind = 2;

// A record of a channel (a stream kind of it, or the account of a user
// number) the device holds.
struct RecordSet {
  std::uint32_t code;
  // A count, not an index: 4 stands for records 0 to 3. The users cases give 8 here.
  int channels;  // or accounts
  std::uint32_t kind = 0;
};
// A run of bytes that must hold the given values after the save. Changes are laid over the record
// in list order, so a later one wins where two overlap.
struct Change {
  std::uint32_t code;
  int channel;
  // Byte offset from the start of the whole record, the same base that Held() returns.
  std::size_t at;
  Bytes bytes;
  // Comes last with a default, so entries for records without stream kinds can leave it out.
  std::uint32_t kind = 0;
};
using Key = std::tuple<std::uint32_t, int, std::uint32_t>;

// A record the simulator does not have comes back empty. Any change listed for it then fails the
// size check in the main loop instead of writing out of bounds.
Bytes Held(const CameraUnderTest& d, std::uint32_t code, int channel, std::uint32_t kind) {
  if (code == kUserGet) return d.sim->UserRecord(channel);
  return d.sim->Record(code, channel, kind).value_or(Bytes{});
}

// The cast is to a reference, so a page of the wrong class throws std::bad_cast at once instead of
// handing back a null pointer.
template <class P>
P& As(CIpcConfigPage& page) {
  return dynamic_cast<P&>(page);
}

class CameraNvrRoundTrip : public CameraPageTest {};

// Each case runs the same way: copy the device's records, lay the expected changes over the
// copies, load the page, check it, edit it, press save, then compare whole records. Comparing
// whole records is what catches a page that disturbs bytes it should leave alone.
TEST_F(CameraNvrRoundTrip, ReadEditSaveRead) {
  // Sessions of the administrator "Admin", so the users pages edit every
  // account.
  CameraUnderTest camera({.admin_user = "Admin"});
  // Both devices live through all cases, so saved edits stay in them. The fixed values checked
  // below still hold because no two cases list the same record of the same device; keep that in
  // mind when adding a case.
  CameraUnderTest nvr({.nvr = true, .channels = 4, .admin_user = "Admin"});

  struct Case {
    const char* name;
    bool nvr;
    // A factory rather than a finished page, so each page is built only when its case runs.
    std::function<std::unique_ptr<CIpcConfigPage>()> make;
    // Runs after the load and before edit. It may move the page's selections, and edit carries on
    // from wherever it leaves them.
    std::function<void(CIpcConfigPage&)> shown;
    std::function<void(CIpcConfigPage&)> edit;
    // Every record to compare after the save, including those expected to stay exactly as they
    // were.
    std::vector<RecordSet> records;
    std::vector<Change> changes;
    QString message;
  };
  // The pointer argument only carries the page's type into the template; it is null and is never
  // dereferenced. The result is a factory that fills in the fixture's operation and worker objects
  // when it is called.
  const auto make = [this]<class P>(P*) {
    return [this] { return std::unique_ptr<CIpcConfigPage>(new P(PageContext{&op_, &worker_})); };
  };
  // What the channel alarm page writes into every record it sends.
  const auto alarm_forced = [](int channels) {
    // 0x10000017 exists once per device, the other two codes once per channel. For 4 channels this
    // gives 1 + 2 * 4 = 9 changes, for the camera 3.
    std::vector<Change> out{{0x10000017, 0, 12, {0}}};
    for (int ch = 0; ch < channels; ++ch) {
      out.push_back({0x10000018, ch, 241, {0}});
      out.push_back({0x10000019, ch, 208, {0}});
    }
    return out;
  };
  // The first list is taken by value, so the caller's list, such as user4, stays unchanged and can
  // be used again.
  const auto plus = [](std::vector<Change> a, const std::vector<Change>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The NVR users page makes every empty account slot ready for a new
  // account from the administrator's record.
  const auto nvr_presets = [&nvr] {
    // Runs while the case table is being built, before any page has saved, so this is the
    // administrator's record as the simulator started with it.
    const Bytes admin = nvr.sim->UserRecord(0);
    std::vector<Change> out;
    for (int i = 1; i < 8; ++i) {
      out.push_back({kUserGet, i, 92, Bytes(32, 1)});
      // Copies bytes 124 to 158, since the end iterator is exclusive. Byte 159 is left out on
      // purpose of the comparison: it is expected to keep its old value, and copying resumes at
      // 160.
      out.push_back({kUserGet, i, 124, Bytes(admin.begin() + 124, admin.begin() + 159)});
      out.push_back({kUserGet, i, 160, Bytes(admin.begin() + 160, admin.end())});
    }
    return out;
  };
  // A new account typed into user row 4.
  const auto type_user4 = [](CIpcConfigPage& p) {
    // Cast to the base class shared by the camera and NVR users pages, so one helper serves both
    // cases.
    auto& page = dynamic_cast<CUserPage&>(p);
    page.RowAt(4).name->setText("new4");
    page.RowAt(4).password->setText("pw4");
    page.RowAt(4).confirm->setText("pw4");
  };
  const auto shows_administrator = [](CIpcConfigPage& p) {
    auto& page = dynamic_cast<CUserPage&>(p);
    EXPECT_TRUE(page.IsAdministrator());
    EXPECT_EQ(page.RowAt(0).name->text(), "Admin");
    EXPECT_EQ(page.RowAt(0).password->text(), "admin");
    EXPECT_EQ(page.RowAt(0).password->echoMode(), QLineEdit::Password);
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(page.RowAt(i).name->isEnabled()) << i;
  };
  // Name and password are neighbouring 32-byte fields: 8 to 39 and 40 to 71. Neither overlaps the
  // NVR presets, which start at 92, so the two lists can be joined in either order.
  const std::vector<Change> user4 = {{kUserGet, 4, 8, T("new4", 32)}, {kUserGet, 4, 40, T("pw4", 32)}};

  const std::vector<Case> cases = {
      {"e-mail", false, make(static_cast<CDlgIpcEmail*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcEmail>(p);
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kServer)->text(), "mail.sim.local");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kUser)->text(), "camuser");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kPassword)->text(), "mailpw-7");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kPassword)->echoMode(), QLineEdit::Password);
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kSender)->text(), "camera@sim.local");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kTo1)->text(), "ops1@sim.local");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kTo2)->text(), "ops2@sim.local");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kTo3)->text(), "ops3@sim.local");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kSubject)->text(), "Camera alarm");
         EXPECT_EQ(page.Edit(CDlgIpcEmail::kMessage)->text(), "Motion seen by the simulated camera");
         EXPECT_EQ(page.Port()->text(), "2525");
         EXPECT_TRUE(page.Encryption()->isChecked());
         EXPECT_EQ(page.Authentication()->currentIndex(), 0);
         EXPECT_TRUE(page.Edit(CDlgIpcEmail::kUser)->isEnabled());
       },
       [](CIpcConfigPage& p) {
         // Four controls are edited, but six runs of bytes are expected: 430 and 431 must also
         // come out as 0 and 1, though no step here sets them directly.
         auto& page = As<CDlgIpcEmail>(p);
         page.Edit(CDlgIpcEmail::kServer)->setText("smtp.other.local");
         page.Port()->setText("587");
         page.Encryption()->setChecked(false);
         page.Edit(CDlgIpcEmail::kSubject)->setText("Alarm!");
       },
       {{0x10000025, 1}},
       {{0x10000025, 0, 4, T("smtp.other.local", 32)},
        {0x10000025, 0, 424, W(587)},
        {0x10000025, 0, 428, {0}},
        {0x10000025, 0, 228, T("Alarm!", 32)},
        {0x10000025, 0, 430, {0}},
        {0x10000025, 0, 431, {1}}},
       "IDS_MSGSAVESUCCESS"},

      {"video cover", false, make(static_cast<CDlgShelterIpc*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgShelterIpc>(p);
         EXPECT_TRUE(page.AlarmBox()->isChecked());
         EXPECT_EQ(page.Sensitivity()->currentIndex(), 2);
       },
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgShelterIpc>(p);
         // The cleared box is expected as a 0 byte at 8, and the list index 3 is stored unchanged
         // at 12.
         page.AlarmBox()->setChecked(false);
         page.Sensitivity()->setCurrentIndex(3);
       },
       {{0x1000001A, 1}},
       {{0x1000001A, 0, 8, {0}}, {0x1000001A, 0, 12, {3}}},
       "IDS_MSGSAVESUCCESS"},

      {"channel alarm, NVR", true, make(static_cast<CDlgChannelAlarmNVR*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgChannelAlarmNVR>(p);
         EXPECT_EQ(page.Channels()->count(), 4);
         EXPECT_EQ(page.Events()->count(), 2);
         EXPECT_EQ(page.Enable()->currentIndex(), 1);
         EXPECT_EQ(page.Sensitivity()->currentIndex(), 1);
         EXPECT_FALSE(page.OutputBox()->isChecked());
         EXPECT_TRUE(page.EmailBox()->isChecked());
         EXPECT_TRUE(page.PictureBox()->isChecked());
         EXPECT_EQ(page.OutputTime()->currentIndex(), 4);
         EXPECT_EQ(page.BuzzerTime()->currentIndex(), 2);
         EXPECT_EQ(page.RecordTime()->currentIndex(), 3);
         EXPECT_EQ(page.PreRecord()->currentIndex(), 1);
         EXPECT_TRUE(page.BuzzerTime()->isEnabled());
         // Channel 2's alarm input, from memory.
         page.Channels()->setCurrentIndex(1);
         // Switching channel and event without another load shows that the page keeps every
         // channel's settings and does not mix them up. The sensitivity list is disabled for this
         // event and comes back into play with event 0.
         page.Events()->setCurrentIndex(1);
         EXPECT_EQ(page.Enable()->count(), 3);
         EXPECT_EQ(page.Enable()->currentIndex(), 2);
         EXPECT_FALSE(page.OutputBox()->isChecked());
         EXPECT_TRUE(page.EmailBox()->isChecked());
         EXPECT_TRUE(page.PictureBox()->isChecked());
         EXPECT_FALSE(page.Sensitivity()->isEnabled());
         page.Events()->setCurrentIndex(0);
         EXPECT_EQ(page.Enable()->currentIndex(), 0);
         EXPECT_EQ(page.Sensitivity()->currentIndex(), 2);
         EXPECT_TRUE(page.OutputBox()->isChecked());
         EXPECT_FALSE(page.PictureBox()->isChecked());
       },
       [](CIpcConfigPage& p) {
         // Starts on channel index 1 and event 0, where the checks above left the page. Enable
         // therefore lands in 0x10000018 of channel 1; after the switch to event 1, the second
         // Enable lands in 0x10000019 of the same channel. The output time goes to 0x10000017,
         // which is shared by all channels.
         auto& page = As<CDlgChannelAlarmNVR>(p);
         page.Enable()->setCurrentIndex(1);
         page.Events()->setCurrentIndex(1);
         page.Enable()->setCurrentIndex(0);
         page.OutputTime()->setCurrentIndex(0);
       },
       {{0x10000018, 4}, {0x10000019, 4}, {0x10000017, 1}},
       plus({{0x10000018, 1, 5, {1}}, {0x10000019, 1, 5, {0}}, {0x10000017, 0, 10, {0}}}, alarm_forced(4)),
       "IDS_MSGSAVESUCCESS"},

      {"channel alarm, camera", false, make(static_cast<CDlgChannelAlarmNVR*>(nullptr)),
       [](CIpcConfigPage& p) {
         // The same page class as in the NVR case, now on a camera session: a single event, and
         // the buzzer and recording lists disabled.
         auto& page = As<CDlgChannelAlarmNVR>(p);
         EXPECT_EQ(page.Events()->count(), 1);
         EXPECT_EQ(page.Events()->itemText(0), "IDS_STRMOTION");
         EXPECT_FALSE(page.BuzzerTime()->isEnabled());
         EXPECT_FALSE(page.RecordTime()->isEnabled());
         EXPECT_FALSE(page.PreRecord()->isEnabled());
         EXPECT_TRUE(page.OutputTime()->isEnabled());
         EXPECT_EQ(page.Sensitivity()->currentIndex(), 1);
       },
       [](CIpcConfigPage& p) { As<CDlgChannelAlarmNVR>(p).Sensitivity()->setCurrentIndex(3); },
       {{0x10000018, 1}, {0x10000019, 1}, {0x10000017, 1}},
       plus({{0x10000018, 0, 6, {3}}}, alarm_forced(1)),
       "IDS_MSGSAVESUCCESS"},

      {"alarm output", true, make(static_cast<CDlgIpcAlarm*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcAlarm>(p);
         EXPECT_EQ(page.LowSpaceBuzzer()->currentIndex(), 3);
         EXPECT_EQ(page.LowSpaceOutput()->currentIndex(), 5);
         // In box order, one entry per box, so the array must grow if kBoxCount does. The last box
         // is hidden on this page yet still carries a checked state.
         const bool want[] = {true, false, false, true, true, true, false, true};
         for (int i = 0; i < CDlgIpcAlarm::kBoxCount; ++i) EXPECT_EQ(page.Box(i)->isChecked(), want[i]) << i;
         EXPECT_TRUE(page.Box(7)->isHidden());
       },
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcAlarm>(p);
         page.Box(1)->setChecked(true);
         page.LowSpaceBuzzer()->setCurrentIndex(7);
       },
       {{0x1000001B, 1}},
       {{0x1000001B, 0, 5, {1}}, {0x1000001B, 0, 6, {7}}, {0x1000001B, 0, 15, {1}}},
       "IDS_MSGSAVESUCCESS"},

      {"network, camera", false, make(static_cast<CDlgIpcNet*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcNet>(p);
         EXPECT_EQ(page.AddressEdit(CDlgIpcNet::kIp)->text(), "192.168.1.64");
         EXPECT_EQ(page.AddressEdit(CDlgIpcNet::kMask)->text(), "255.255.254.0");
         EXPECT_EQ(page.AddressEdit(CDlgIpcNet::kGateway)->text(), "192.168.1.1");
         EXPECT_EQ(page.AddressEdit(CDlgIpcNet::kDns1)->text(), "192.168.1.2");
         EXPECT_EQ(page.AddressEdit(CDlgIpcNet::kDns2)->text(), "192.168.1.3");
         EXPECT_EQ(page.PortEdit()->text(), "5000");
         EXPECT_TRUE(page.PortEdit()->isEnabled());
         EXPECT_FALSE(page.PortRule()->isHidden());
         EXPECT_EQ(page.IpType()->currentIndex(), 0);
       },
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcNet>(p);
         // Each address fills 16 bytes: the gateway 40 to 55, the second DNS server 136 to 151.
         // The word at 184 must become 1 in both network cases, whichever address was edited.
         page.AddressEdit(CDlgIpcNet::kGateway)->setText("192.168.1.254");
         page.AddressEdit(CDlgIpcNet::kDns2)->setText("10.0.0.9");
       },
       {{0x10000021, 1}},
       {{0x10000021, 0, 40, Words({192, 168, 1, 254})},
        {0x10000021, 0, 136, Words({10, 0, 0, 9})},
        {0x10000021, 0, 184, W(1)}},
       "IDS_MSGSAVESUCCESS"},

      {"network, NVR", true, make(static_cast<CDlgIpcNet*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcNet>(p);
         EXPECT_EQ(page.AddressEdit(CDlgIpcNet::kIp)->text(), "192.168.1.65");
         EXPECT_EQ(page.PortEdit()->text(), "6001");
         // Unlike on the camera, the port is shown but cannot be edited here, and the rule beside
         // it is hidden.
         EXPECT_FALSE(page.PortEdit()->isEnabled());
         EXPECT_TRUE(page.PortRule()->isHidden());
       },
       [](CIpcConfigPage& p) { As<CDlgIpcNet>(p).AddressEdit(CDlgIpcNet::kMask)->setText("255.255.255.0"); },
       {{0x10000021, 1}},
       {{0x10000021, 0, 24, Words({255, 255, 255, 0})}, {0x10000021, 0, 184, W(1)}},
       "IDS_MSGSAVESUCCESS"},

      {"image, camera", false, make(static_cast<CDlgIpcImageSet*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcImageSet>(p);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kHue)->value(), 40);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kSaturation)->value(), 55);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kContrast)->value(), 60);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kBrightness)->value(), 70);
         EXPECT_EQ(page.Sliders().Number(ColourSliders::kBrightness)->text(), "70");
         EXPECT_EQ(page.Flip()->currentIndex(), 0);
         EXPECT_EQ(page.Mirror()->currentIndex(), 1);
       },
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcImageSet>(p);
         // The hue is stored as a 32-bit word, but the mirror setting as text: index 0 must give
         // "on" with its terminator. Only those three bytes are listed, so whatever follows them
         // in the record has to stay as it was.
         page.Sliders().Slider(ColourSliders::kHue)->setValue(33);
         page.Mirror()->setCurrentIndex(0);
       },
       {{0x10000007, 1}, {0x10000008, 1}},
       {{0x10000007, 0, 8, W(33)}, {0x10000008, 0, 101, {'o', 'n', 0}}},
       "IDS_MSGSAVESUCCESS"},

      {"colour, NVR", true, make(static_cast<CDlgChnColorNVR*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgChnColorNVR>(p);
         EXPECT_EQ(page.Channels()->count(), 4);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kHue)->value(), 40);
         // Hue 42 here against 40 on the first channel shows that the sliders follow the channel
         // list. The selection stays on index 2, which is why the brightness edit is expected in
         // channel 2's record.
         page.Channels()->setCurrentIndex(2);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kHue)->value(), 42);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kSaturation)->value(), 57);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kContrast)->value(), 62);
         EXPECT_EQ(page.Sliders().Slider(ColourSliders::kBrightness)->value(), 72);
       },
       [](CIpcConfigPage& p) { As<CDlgChnColorNVR>(p).Sliders().Slider(ColourSliders::kBrightness)->setValue(90); },
       {{0x10000007, 4}},
       {{0x10000007, 2, 20, W(90)}},
       "IDS_MSGSAVESUCCESS"},

      {"video, camera", false, make(static_cast<CNvrVideoSet*>(nullptr)),
       [&camera](CIpcConfigPage& p) {
         auto& page = As<CNvrVideoSet>(p);
         EXPECT_EQ(page.ChannelList()->count(), 1);
         // Expected values are read from the simulator rather than written out. The sub stream is
         // kind 1 of the stream record.
         const Bytes sub = Held(camera, kStreamGet, 0, 1), video = Held(camera, 0x10000009, 0, 0);
         // The list counts from 0 and the record from 1, so index 0 stands for a rate of 1.
         EXPECT_EQ(page.Sub().frame_rate->currentIndex() + 1, static_cast<int>(sub[24]));
         EXPECT_EQ(page.TimeOverlay()->currentIndex(), video[5]);
         // The name starts at byte 9 and is read up to its zero terminator.
         EXPECT_EQ(page.NameEdit()->text().toStdString(), reinterpret_cast<const char*>(video.data() + 9));
       },
       [](CIpcConfigPage& p) {
         auto& page = As<CNvrVideoSet>(p);
         // Index 4 is stored as 5, in the sub stream's record only. The word at 52 is nevertheless
         // expected to be 0 in both streams, and byte 57 of the 0x10000009 record as well.
         Pick(page.Sub().frame_rate, 4);
         Pick(page.TimeOverlay(), 1);
       },
       {{kStreamGet, 1, 0}, {kStreamGet, 1, 1}, {0x10000009, 1}},
       {{kStreamGet, 0, 24, W(5), 1},
        {kStreamGet, 0, 52, W(0), 0},
        {kStreamGet, 0, 52, W(0), 1},
        {0x10000009, 0, 5, {1}},
        {0x10000009, 0, 57, {0}}},
       "IDS_MSGSAVESUCCESS"},

      {"mobile, NVR", true, make(static_cast<CDlgIpcMobile*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcMobile>(p);
         EXPECT_EQ(page.ChannelList()->count(), 4);
         EXPECT_EQ(page.QualityList()->currentIndex(), 4);  // channel 1's quality 5
         EXPECT_EQ(page.Resolution()->text(), "320*240");
       },
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgIpcMobile>(p);
         // Selects channel index 2, then quality index 0, which is stored as 1 at offset 44. The
         // channel has to be picked first, or the quality would go to another channel.
         Pick(page.ChannelList(), 2);
         Pick(page.QualityList(), 0);
       },
       {{kStreamGet, 4, kMobileKind}},
       {{kStreamGet, 2, 44, W(1), kMobileKind}},
       "IDS_MSGSAVESUCCESS"},

      {"PTZ, NVR", true, make(static_cast<CDlgPTZSettingNvrIpc*>(nullptr)),
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgPTZSettingNvrIpc>(p);
         EXPECT_EQ(page.ChannelList()->count(), 4);
         // pelco-p, 9600, 8, 1, odd, address 2
         const int shown[] = {1, 3, 0, 0, 1, 1};
         // The shown array follows the order of the List enumeration and must have an entry for
         // each of its lists.
         for (int l = 0; l < CDlgPTZSettingNvrIpc::kListCount; ++l)
           EXPECT_EQ(page.Setting(static_cast<CDlgPTZSettingNvrIpc::List>(l))->currentIndex(), shown[l]) << l;
       },
       [](CIpcConfigPage& p) {
         auto& page = As<CDlgPTZSettingNvrIpc>(p);
         // The baud rate is stored as the number itself, not as the list index: 115200 is
         // 0x0001C200, bytes 00 C2 01 00. Only channel index 3 is edited, but the word at 604 must
         // become 0 in all four records.
         Pick(page.ChannelList(), 3);
         Pick(page.Setting(CDlgPTZSettingNvrIpc::kBaud), 4);
       },
       {{0x1000001D, 4}},
       {{0x1000001D, 3, 12, W(115200)},
        {0x1000001D, 0, 604, W(0)},
        {0x1000001D, 1, 604, W(0)},
        {0x1000001D, 2, 604, W(0)},
        {0x1000001D, 3, 604, W(0)}},
       "IDS_MSGSAVESUCCESS"},

      {"record, NVR", true, make(static_cast<CDlgRecordModeNVR*>(nullptr)),
       [](CIpcConfigPage& p) {
         const auto& form = As<CDlgRecordModeNVR>(p).Form();
         EXPECT_EQ(form.channel->count(), 4);
         // Channel 1: on, taping on, by schedule, 15 minutes.
         const std::vector<int> shown = {form.enable->currentIndex(), form.taping->currentIndex(),
                                         form.mode->currentIndex(), form.pack->currentIndex()};
         EXPECT_EQ(shown, (std::vector<int>{1, 1, 0, 0}));
       },
       [](CIpcConfigPage& p) {
         const auto& form = As<CDlgRecordModeNVR>(p).Form();
         Pick(form.channel, 1);
         Pick(form.enable, 1);
         Pick(form.pack, 1);
         // The led is clicked before the cell is selected, and the cell must end up as 2. The
         // schedule starts at byte 7 with 24 bytes a day, so row 7, column 1 is day 6, hour 0: 7 +
         // 6 * 24 = 151.
         form.leds[1]->click();
         form.grid->SetSelectedRange({7, 1, 7, 1});  // Saturday 00: normal
       },
       {{0x10000011, 4}},
       // Channel 2's taping switch, mode and pack length go to every channel;
       // every record is written with its flag at 185 set.
       {{0x10000011, 1, 5, {1}},
        {0x10000011, 1, 7 + 6 * 24, {2}},
        {0x10000011, 0, 184, {0}},
        {0x10000011, 2, 184, {0}},
        {0x10000011, 3, 6, {0}},
        {0x10000011, 0, 183, {1}},
        {0x10000011, 2, 183, {1}},
        {0x10000011, 3, 183, {1}},
        {0x10000011, 0, 185, {1}},
        {0x10000011, 1, 185, {1}},
        {0x10000011, 2, 185, {1}},
        {0x10000011, 3, 185, {1}}},
       "IDS_MSGSAVESUCCESS"},

      {"users, camera", false, make(static_cast<CDlgIpcUser*>(nullptr)), shows_administrator, type_user4,
       {{kUserGet, 8}}, user4, "IDS_MSGSAVESUCCESS"},

      {"users, NVR", true, make(static_cast<CDlgUserNVR*>(nullptr)), shows_administrator, type_user4,
       {{kUserGet, 8}}, plus(user4, nvr_presets()), "IDS_MSGSAVESUCCESS"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reference, not a copy: the save has to reach the simulator that is read again afterwards.
    CameraUnderTest& device = c.nvr ? nvr : camera;
    std::map<Key, Bytes> expected;
    // Taken before the page exists, so these are the device's own bytes, untouched by the page
    // under test.
    for (const RecordSet& r : c.records)
      for (int ch = 0; ch < r.channels; ++ch) expected[{r.code, ch, r.kind}] = Held(device, r.code, ch, r.kind);
    for (const Change& change : c.changes) {
      // at() throws if a change names a record that the case did not list under records, so a
      // mistake in the table cannot pass unnoticed.
      Bytes& rec = expected.at({change.code, change.channel, change.kind});
      // Guards both the comparison and the copy below against running past the record. Being an
      // ASSERT, it ends the whole test, not just this case.
      ASSERT_LE(change.at + change.bytes.size(), rec.size());
      // A change that the device already held would prove nothing.
      EXPECT_FALSE(std::equal(change.bytes.begin(), change.bytes.end(), rec.begin() + change.at))
          << change.code << " at " << change.at;
      std::copy(change.bytes.begin(), change.bytes.end(), rec.begin() + change.at);
    }

    auto page = c.make();
    // The session must be set before LoadParams, which reads from the device behind it.
    page->SetSession(device.session);
    messages_.seen.clear();
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_TRUE(Messages().empty());
    // Checks come before edits, since some of them select the channel that the edit then works on.
    c.shown(*page);
    c.edit(*page);
    // click(): two mouse clicks at the same place of two pages in a row
    // would make a double click.
    const auto press = [&page](const char* name) {
      auto* button = page->findChild<QPushButton*>(QString::fromLatin1(name));
      // Inside a lambda, ASSERT returns only from the lambda. A missing save button therefore also
      // shows up in the message check that follows.
      ASSERT_NE(button, nullptr) << name;
      button->click();
    };
    // The record page names its buttons by their numbers (save 227,
    // refresh 228).
    press(page->findChild<QPushButton*>("save") ? "save" : "227");
    // Exactly one message is allowed, so an extra warning beside the success text fails too.
    EXPECT_EQ(Messages(), std::vector<QString>{c.message});
    // Compares every listed record in full, so a stray write to an unedited channel or byte is
    // caught as surely as a lost edit.
    for (const auto& [key, bytes] : expected)
      EXPECT_EQ(Held(device, std::get<0>(key), std::get<1>(key), std::get<2>(key)), bytes) << std::get<1>(key);
    // A read of what was saved goes through without complaint.
    messages_.seen.clear();
    // Pages name their reload button "refresh" or "read"; the record page's "228" takes precedence
    // over both.
    const char* refresh = page->findChild<QPushButton*>("refresh") ? "refresh" : "read";
    if (page->findChild<QPushButton*>("228")) refresh = "228";
    press(refresh);
    EXPECT_TRUE(Messages().empty());
  }
}

}  // namespace
}  // namespace palomer::test

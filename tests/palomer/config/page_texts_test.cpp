// The texts the configuration pages show, read from the pages as an
// operator who reads English sees them: a prefix or a fixed text is shown
// as it stands, a language text is looked up, and the pieces are joined
// with nothing between them unless a separator is part of the text. A
// fixed text reads the same in every language.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>

#include "base_services/lang_texts.h"
#include "base_services/le_bytes.h"
#include "config/dvr/dlg_channel_alarm.h"
#include "config/dvr/dlg_code_video_para.h"
#include "config/dvr/dlg_device_alarm.h"
#include "config/dvr/dlg_mobile_para.h"
#include "config/dvr/dlg_network_cfg.h"
#include "config/dvr/dlg_ptz_config.h"
#include "config/dvr/dlg_record_mode.h"
#include "config/dvr/dlg_system_setting.h"
#include "config/dvr/dlg_user_manager.h"
#include "config/ipc_nvr/dlg_ipc_image_set.h"
#include "config/ipc_nvr/dlg_ipc_net.h"
#include "config/ipc_nvr/dlg_record_mode_nvr.h"
#include "config/ipc_nvr/dlg_user_nvr.h"
#include "config/ipc_nvr/ipc_user_page.h"
#include "config/ipc_nvr/nvr_ptz_page.h"
#include "config/ipc_nvr/video_set_page.h"
#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "devices/camera_session.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::test {
namespace {

using namespace config;

// An operator who reads Simplified Chinese.
class ChineseOperator : public FakeOperator {
 public:
  using FakeOperator::FakeOperator;
  QString GetLangText(std::string_view key) const override {
    // The table is a function-local static: the first lookup builds it and later lookups, from
    // whichever instance, share it. The text it gives is taken as UTF-8 by fromStdString.
    static const LangTexts chinese(PALOMER_LANG_DIR, kLangSimpleChinese);
    return QString::fromStdString(chinese.Get(key));
  }
};

// Takes the options by value and overwrites the administrator's name and password alone, so what
// the caller set, such as `.nvr` and `.channels`, stays. The users cases type the same name,
// "Admin", into row 0.
ipcsim::Options Administered(ipcsim::Options o) {
  o.admin_user = "Admin";
  o.admin_password = "adm1n";
  return o;
}

// One camera and one NVR simulator serve all the cases of the test, while each DVR case makes a
// simulator of its own. A case that alters `camera_` or `nvr_` must therefore leave it fit for the
// cases after it.
class PageTextsTest : public ::testing::Test {
 protected:
  // The one message box the page showed since the last call (its text), or
  // how many it showed.
  QString Said() {
    // The texts are taken before the record is cleared, so each call reports just what came since
    // the one before. No box gives "(0 boxes)" and two give "(2 boxes)"; neither matches an
    // expected text, and the failure then shows the count.
    const std::vector<QString> seen = MessageTexts(messages_);
    messages_.seen.clear();
    return seen.size() == 1 ? seen[0] : QStringLiteral("(%1 boxes)").arg(seen.size());
  }
  template <class Page>
  std::unique_ptr<Page> Shown(const OperatorContext& op, DeviceSession* session) {
    // Cleared before the page is built, not after, so a box raised while the page is being built
    // or shown still counts in the next Said().
    messages_.seen.clear();
    return ShownPage<Page>(op, worker_, session, {760, 560});
  }
  // What a DVR page says when its load gets `answered` replies and then
  // the `failed` one.
  template <class Page>
  QString SaidByLoad(const OperatorContext& op, int answered, dvrsim::MctpSimScript failed) {
    // A fresh simulator for each call, so unused replies cannot reach another case. It is declared
    // before the page and so outlives it.
    DvrUnderTest dvr;
    // Replies are used in the order they are queued: with `answered` at 3, three plain replies go
    // out and the fourth request meets `failed`. The count depends on the order in which the
    // page's load sends its requests, so a change to that order shifts which read fails.
    for (int i = 0; i < answered; ++i) dvr.sim->mctp().PushScript({});
    dvr.sim->mctp().PushScript(failed);
    auto page = Shown<Page>(op, dvr.session);
    // The return value is left aside, since these cases judge a failed load by its message box
    // alone.
    page->LoadParams();
    return Said();
  }
  // What a page says when `act` acts on it once it was loaded.
  template <class Page>
  QString SaidAfterLoad(const OperatorContext& op, DeviceSession* session, const std::function<void(Page&)>& act) {
    auto page = Shown<Page>(op, session);
    page->LoadParams();
    // Throws away whatever the load said, so that the text returned below comes from `act` alone.
    Said();
    act(*page);
    return Said();
  }
  // What a camera or NVR page says when its load finds the reads of `code`
  // refused (on `channel` only, when given).
  template <class Page>
  QString SaidByRefusedLoad(const OperatorContext& op, CameraUnderTest& device, std::uint32_t code,
                            std::optional<int> channel = {}) {
    // Without a `channel` the optional stays empty and the refusal is not tied to one channel.
    ipcsim::Script refusal;
    refusal.result = 1;
    refusal.channel = channel;
    device.sim->SetScript(code, refusal);
    auto page = Shown<Page>(op, device.session);
    page->LoadParams();
    // The device is a fixture member used by later cases, so the refusal has to be lifted here or
    // their loads would be refused too. The page's boxes are already recorded, and Said() can
    // still read them afterwards.
    device.sim->ClearScripts();
    return Said();
  }
  // Types into a row of a users page.
  static void Type(const CUserPage& page, int row, const QString& name, const QString& password,
                   const QString& confirm) {
    // Fills the three edits and no more; the caller still has to save. Rows count from 0, the
    // administrator's, and row 3 is the one the messages call "User3".
    page.RowAt(row).name->setText(name);
    page.RowAt(row).password->setText(password);
    page.RowAt(row).confirm->setText(confirm);
  }

  MessageRecorder messages_;
  CallWorker worker_;
  CameraUnderTest camera_{Administered({})};
  // Four channels, so that the record case can have channel 2 refused while the device still has
  // others to answer for.
  CameraUnderTest nvr_{Administered({.nvr = true, .channels = 4})};
};

// Each row of the table acts on a page of its own and returns the text found there, which the loop
// at the end compares with the expected one. A new text needs only a new row.
TEST_F(PageTextsTest, EachTextAsItsPageGivesIt) {
  // Looked up in English whatever operator a case runs with, as are the other expected texts.
  const QString refresh_failed = En("IDS_MSGREFRESHFAILED");
  struct Case {
    const char* page;
    const char* what;
    // Takes the operator as an argument because a fixed text is run twice, once for each language.
    // The function must therefore give the same result when it is called again.
    std::function<QString(const OperatorContext&)> shown;
    QString expected;     // in English
    bool fixed = false;   // the same in every language
  };
  const Case cases[] = {
      // Camera pages.
      {"camera network", "a port outside the rule",
       [&](const OperatorContext& op) {
         return SaidAfterLoad<CDlgIpcNet>(op, camera_.session, [](CDlgIpcNet& page) {
           page.PortEdit()->setText("81");
           page.Save();
         });
       },
       En("IDS_PORT") + En("IDS_INVALIDPARA")},
      {"camera network", "the address and port changed",
       [&](const OperatorContext& op) {
         return SaidAfterLoad<CDlgIpcNet>(op, camera_.session, [](CDlgIpcNet& page) {
           page.AddressEdit(CDlgIpcNet::kIp)->setText("192.168.1.99");
           page.PortEdit()->setText("8000");
           page.Save();
         });
       },
       En("IDS_IPORPORTCHANGE") + "IP: 192.168.1.99" + "Port: 8000"},
      {"camera image", "the colour read failed",
       [&](const OperatorContext& op) { return SaidByRefusedLoad<CDlgIpcImageSet>(op, camera_, 0x10000007); },
       "ColorAttr" + refresh_failed},
      {"camera image", "the image read failed",
       [&](const OperatorContext& op) { return SaidByRefusedLoad<CDlgIpcImageSet>(op, camera_, 0x10000008); },
       "ImageAttr" + refresh_failed},
      {"camera users", "user 3's passwords differ",
       [&](const OperatorContext& op) {
         // The prefix comes from the row and not from the name typed: row 3 holding "u3" is
         // reported as "User3".
         return SaidAfterLoad<CDlgIpcUser>(op, camera_.session, [](CDlgIpcUser& page) {
           Type(page, 3, "u3", "aaaa", "bbbb");
           page.SaveButton()->click();
         });
       },
       "User3" + En("IDS_MSGNOMATCHING")},
      {"camera users", "the administrator's passwords differ",
       [&](const OperatorContext& op) {
         return SaidAfterLoad<CDlgIpcUser>(op, camera_.session, [](CDlgIpcUser& page) {
           Type(page, 0, "Admin", "x", "y");
           page.SaveButton()->click();
         });
       },
       "Admin" + En("IDS_MSGNOMATCHING")},
      // NVR pages.
      {"NVR users", "user 3 without a password",
       [&](const OperatorContext& op) {
         // Two empty passwords agree with each other, so this reaches the message for a missing
         // password and not the one for passwords that differ.
         return SaidAfterLoad<CDlgUserNVR>(op, nvr_.session, [](CDlgUserNVR& page) {
           Type(page, 3, "u3", "", "");
           page.Save();
         });
       },
       "User3: " + En("IDS_USERANDPWDNOTNULL")},
      {"NVR users", "the administrator's passwords differ",
       [&](const OperatorContext& op) {
         return SaidAfterLoad<CDlgUserNVR>(op, nvr_.session, [](CDlgUserNVR& page) {
           Type(page, 0, "Admin", "x", "y");
           page.Save();
         });
       },
       "Administrator: " + En("IDS_PWDNOTACCEPT")},
      {"NVR users", "a name twice",
       [&](const OperatorContext& op) {
         // Both rows have matching passwords that are not empty, which leaves the repeated name as
         // the thing to refuse. Here the prefix is the name in brackets, not a row number.
         return SaidAfterLoad<CDlgUserNVR>(op, nvr_.session, [](CDlgUserNVR& page) {
           Type(page, 5, "twin", "x", "x");
           Type(page, 6, "twin", "x", "x");
           page.Save();
         });
       },
       "[twin]: " + En("IDS_MSGUSEREXIST")},
      {"NVR users", "the first column's label",
       [&](const OperatorContext& op) {
         auto page = Shown<CDlgUserNVR>(op, nvr_.session);
         // The label is picked out by its place: only the top left corner is compared, so the
         // width and height given to Dlu do not matter. Moving the label on the page means
         // changing these coordinates as well.
         for (const CLabel* label : page->findChildren<CLabel*>())
           if (label->geometry().topLeft() == page->Dlu(14, 12, 84, 13).topLeft()) return label->text();
         return QStringLiteral("(no label)");
       },
       "UserID", true},
      {"NVR video", "a name longer than the record's 48 bytes",
       [&](const OperatorContext& op) {
         return SaidAfterLoad<CNvrVideoSet>(op, nvr_.session, [](CNvrVideoSet& page) {
           // The edit takes 12 characters, never more than 48 bytes; the
           // check is reached with a longer text past the edit's own limit.
           page.NameEdit()->setMaxLength(64);
           // Sixty one-byte letters are over the 48 bytes and within the raised limit of 64. The
           // limit has to be raised first, since QLineEdit cuts a text set beyond its maximum
           // length.
           page.NameEdit()->setText(QString(60, 'n'));
           // QLineEdit does not send this signal on setText, so it is sent by hand to start the
           // page's check.
           emit page.NameEdit()->editingFinished();
         });
       },
       "Less than 24 characters", true},
      {"NVR PTZ", "the parity list",
       [&](const OperatorContext& op) {
         // The page is shown but not loaded, so these items do not depend on the device's
         // settings. Joining them checks their order and number too.
         auto page = Shown<CDlgPTZSettingNvrIpc>(op, nvr_.session);
         QStringList items;
         for (int i = 0; i < page->Setting(CDlgPTZSettingNvrIpc::kParity)->count(); ++i)
           items << page->Setting(CDlgPTZSettingNvrIpc::kParity)->itemText(i);
         return items.join('|');
       },
       "None|Odd|Even|Mark|Space", true},
      {"NVR record", "a channel's read failed",
       [&](const OperatorContext& op) { return SaidByRefusedLoad<CDlgRecordModeNVR>(op, nvr_, 0x10000011, 2); },
       "Record Cfg:" + refresh_failed},
      // DVR pages.
      {"DVR video", "a frame rate above the highest",
       [&](const OperatorContext& op) {
         DvrUnderTest dvr;
         return SaidAfterLoad<CDlgCodeVideoPara>(op, dvr.session, [&](CDlgCodeVideoPara& page) {
           page.FrameRateEdit()->setText("26");
           // The event is handed straight to the edit, and sendEvent returns once it is handled.
           // The check on leaving the field thus runs without the window having real focus, and
           // the event can live on the stack.
           QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
           QCoreApplication::sendEvent(page.FrameRateEdit(), &out);
         });
       },
       QString::fromUtf8("26\xEF\xBC\x9A") + En("IDS_INVALIDPARA")},  // a full-width colon
      {"DVR video", "the streams' read failed",
       // Capabilities, information and standard read, then the record stream.
       [&](const OperatorContext& op) { return SaidByLoad<CDlgCodeVideoPara>(op, 3, {.status = 500}); },
       "Video para:" + refresh_failed},
      {"DVR video", "the video standard not readable",
       [&](const OperatorContext& op) {
         DvrUnderTest dvr;
         return SaidAfterLoad<CDlgCodeVideoPara>(op, dvr.session, [&](CDlgCodeVideoPara& page) {
           // Queued after the load, so that none of the load's own requests uses it up and
           // UpdateVideoStandard meets it.
           dvr.sim->mctp().PushScript({.status = 500});
           page.UpdateVideoStandard();
         });
       },
       "VideoPara:" + En("IDS_MSGVIDEOSTANDARDPAL")},
      {"DVR channel alarm", "the motion read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgChannelAlarm>(op, 1, {.return_code = "9"}); },
       "Channel Alarm:" + refresh_failed},
      {"DVR channel alarm", "the area editor without the video standard",
       [&](const OperatorContext& op) {
         DvrUnderTest dvr;
         return SaidAfterLoad<CDlgChannelAlarm>(op, dvr.session, [&](CDlgChannelAlarm& page) {
           // The same order matters here: the load must have its normal replies first, and the
           // refusal is left for the request that the area button makes.
           dvr.sim->mctp().PushScript({.return_code = "3"});
           ClickButton(page.AreaButton());
         });
       },
       En("IDS_MSGGETVIDEOSTANDARDFAIL")},
      // Information and capabilities, then DHCP, interface, DNS, gateway, web
      // and media port, the mobile port, the stream, PPPoE.
      {"DVR network", "the PPPoE read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgNetworkCfg>(op, 10, {.status = 500}); },
       "Network Cfg:" + refresh_failed},
      {"DVR network", "the mobile port read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgNetworkCfg>(op, 8, {.status = 500}); },
       "Mobile Port:" + refresh_failed},
      {"DVR mobile", "the mobile read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgMobilePara>(op, 0, {.status = 500}); },
       "Mobile Para:" + refresh_failed},
      {"DVR mobile", "the web port read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgMobilePara>(op, 2, {.status = 500}); },
       "WEB PORT:" + refresh_failed},
      {"DVR mobile", "the media port read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgMobilePara>(op, 3, {.status = 500}); },
       "MEDIA PORT:" + refresh_failed},
      {"DVR record", "the attributes' read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgRecordMode>(op, 1, {.return_code = "5"}); },
       "Record Cfg:" + refresh_failed},
      {"DVR record", "the schedules' read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgRecordMode>(op, 2, {.return_code = "5"}); },
       En("IDS_RECORDPLAN") + ":  " + refresh_failed},
      {"DVR PTZ", "the read failed",
       [&](const OperatorContext& op) {
         DvrUnderTest dvr;
         return SaidAfterLoad<CDlgPTZConfig>(op, dvr.session, [&](CDlgPTZConfig& page) {
           dvr.sim->mctp().PushScript({.return_code = "-1"});
           ClickButton(page.RefreshButton());
         });
       },
       "PTZ Cfg:" + refresh_failed},
      {"DVR PTZ", "no entry for the channel shown",
       [&](const OperatorContext& op) {
         DvrUnderTest dvr;
         return SaidAfterLoad<CDlgPTZConfig>(op, dvr.session, [&](CDlgPTZConfig& page) {
           // A copy of the stored bytes, changed here and put back with Store. It is done after
           // the load, so the page already shows channel 1 when the refresh finds that no entry
           // names it.
           std::vector<std::uint8_t> entries = StoredRecord(dvr, "QZ_ZOPT_DEV_GetPtzAttr");
           le::PutS32(entries.data(), 7);  // the first entry, channel 1's, names channel 8
           dvr.sim->mctp().Store("QZ_ZOPT_DEV_GetPtzAttr", "", {entries, 4});
           ClickButton(page.RefreshButton());
         });
       },
       "PTZ Cfg:" + En("IDS_INVALIDCHANNEL")},
      {"DVR system", "the daylight read failed",
       [&](const OperatorContext& op) { return SaidByLoad<CDlgSystemSetting>(op, 0, {.return_code = "-1"}); },
       "System Setting:" + refresh_failed},
      {"DVR device alarm", "the output read failed",
       [&](const OperatorContext& op) {
         DvrUnderTest dvr;
         return SaidAfterLoad<CDlgDeviceAlarm>(op, dvr.session, [&](CDlgDeviceAlarm& page) {
           // The refresh makes more than one request: the plain reply lets the first through, and
           // the failure falls on the output read after it.
           dvr.sim->mctp().PushScript({});
           dvr.sim->mctp().PushScript({.status = 500});
           ClickButton(page.RefreshButton());
         });
       },
       "Device Alarm:" + refresh_failed},
      {"DVR users manager", "the device refused the user list",
       [&](const OperatorContext& op) {
         DvrUnderTest dvr;
         // The manager is a window holding the users panel, so it is set up by hand instead of
         // through Shown. It keeps to `op` and `worker_`, which both outlive it.
         CDlgUserManager manager(PageContext{&op, &worker_});
         manager.SetSession(dvr.session);
         manager.show();
         // Cleared after the session is set and the window shown, so only the refresh click can
         // add to what Said() returns.
         messages_.seen.clear();
         dvr.sim->mctp().PushScript({.return_code = "1"});
         ClickButton(manager.Panel()->RefreshUsersButton());
         return Said();
       },
       "erro,get", true},
  };
  // The two operators have the same name, rights and directory and differ in language alone, so a
  // different text can only come from the lookup.
  const EnglishOperator english{"Admin", 0x3FF, "/tmp/"};
  const ChineseOperator chinese{"Admin", 0x3FF, "/tmp/"};
  for (const Case& c : cases) {
    // All rows share the same two checks below, so the trace is what tells which page and case
    // failed.
    SCOPED_TRACE(std::string(c.page) + ": " + c.what);
    // Compared as std::string so that a failure prints readable text. EXPECT lets the remaining
    // rows run after a mismatch.
    EXPECT_EQ(c.shown(english).toStdString(), c.expected.toStdString());
    // The case is run afresh for the Chinese reader and held to the same expected text: "UserID",
    // for one, must not change with the language.
    if (c.fixed) EXPECT_EQ(c.shown(chinese).toStdString(), c.expected.toStdString()) << "in Chinese";
  }
}

}  // namespace
}  // namespace palomer::test

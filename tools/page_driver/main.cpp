// page_driver: drives one page of the remote configuration window against
// a device, for tests and for a person looking at a page.
//
//   page_driver --port P --rpc-port R --password-file F --tab 7
//       --text 506=smtp.example.net --click 226 --screenshot email.png
//
// It opens the device as the program does (a DVR by its media and command
// ports, retrying with the scrambled password; with --camera a camera or
// NVR by its port), then shows one of:
// - --tab N: the remote configuration window with the device selected and
//   tab N of its page set (DVR, camera or NVR) shown, as the page table
//   has it;
// - --picker SOURCE: the copy-to-channels picker of the device;
// - --editor CHANNEL: the motion area editor on --mask (with --live over
//   the channel's live picture).
// The actions run in order on the page (or on a dialog an action opened,
// while it is open). Output, one line each: "message: <text>" for every
// message box (answered with OK, or Yes), "action: ...", "error: ...",
// "page: ...", then "control <name> <class> <shown|hidden>
// <enabled|disabled> <state>" for every named control. A password edit's
// text is never printed; neither is the login password.
//
// Exit status: 0, 1 when an action could not be applied (or --live found
// no picture), 2 for a bad command line, 3 when the device cannot be opened.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "action_runner.h"
#include "config/dlg_remote_setup.h"
#include "config/dvr/dlg_copy_channel_to.h"
#include "config/dvr/dlg_locale.h"
#include "config/page/call_worker.h"
#include "config/page/config_page.h"
#include "config/page_table.h"
#include "config/page_tabs.h"
#include "control_driver.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_records.h"
#include "core/device_tree/entry_sessions.h"
#include "devices/camera_session.h"
#include "devices/connect_failure.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "driver_operator.h"
#include "driver_options.h"
#include "test_probe/leak_check.h"
#include "ui/message_box.h"
#include "ui/ui_texts.h"

namespace page_driver {
namespace {

using palomer::config::CDlgCopyChannelTo;
using palomer::config::MotionAreaEditor;
using palomer::_devInfo;
using palomer::_GroupInfo;
using palomer::kDeviceKindCamera;
using palomer::kDeviceKindDvr;
using palomer::kItemDevice;

constexpr int kDeviceId = 1, kAreaId = 1;

void Line(const QString& text) {
  std::printf("%s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

const char* SetName(int set) {
  switch (set) {
    case palomer::config::kSetDvr: return "dvr";
    case palomer::config::kSetCamera: return "camera";
    case palomer::config::kSetNvr: return "nvr";
    default: return "?";
  }
}

// Draws `w` (a control may load what it shows only when it first paints, so
// this comes before its state is printed).
QPixmap Render(QWidget* w) {
  QApplication::processEvents();
  return w->grab();
}

bool Screenshot(const QPixmap& picture, const std::string& path) {
  if (path.empty()) return true;
  const bool ok = picture.save(QString::fromStdString(path), "PNG");
  Line(ok ? QStringLiteral("screenshot: ") + QString::fromStdString(path)
          : QStringLiteral("error: cannot write ") + QString::fromStdString(path));
  return ok;
}

// The tabs of every set that a page fills, with their captions.
int ListPages(const DriverOperator& op) {
  const palomer::config::PageTable table = palomer::config::DefaultPageTable();
  std::map<std::pair<int, int>, bool> filled;
  for (const auto& entry : table.Pages())
    for (const auto& slot : entry.places) filled[{palomer::config::SetIndex(slot.set), slot.tab}] = true;
  for (int set : {palomer::config::kSetDvr, palomer::config::kSetCamera, palomer::config::kSetNvr}) {
    const auto& tabs = table.Tabs(set);
    for (std::size_t t = 0; t < tabs.size(); ++t) {
      if (!filled.count({palomer::config::SetIndex(set), static_cast<int>(t)})) continue;
      const QString caption =
          tabs[t].fixed_caption ? QString::fromUtf8(tabs[t].caption) : op.GetLangText(tabs[t].caption);
      Line(QStringLiteral("page %1 %2 %3").arg(QLatin1String(SetName(set))).arg(t).arg(OneLine(caption)));
    }
  }
  return 0;
}

// Runs the actions on `target` from the event loop, then `done` with the
// dialog still open (null for none); returns the count of failed actions.
int RunActions(const Options& o, const std::function<QWidget*()>& target, const std::function<bool()>& busy,
               const std::function<void(QWidget*)>& done) {
  ActionRunner runner(o.actions, target, busy, [&](QWidget* dialog) {
    done(dialog);
    if (dialog) dialog->close();
    QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  });
  runner.Start();
  QApplication::exec();
  return runner.Failures();
}

void PrintDialog(QWidget* dialog, const Options& o) {
  Line(QStringLiteral("dialog: %1 \"%2\"")
           .arg(QLatin1String(dialog->metaObject()->className()), OneLine(dialog->windowTitle())));
  const QPixmap picture = Render(dialog);
  PrintControls(dialog, stdout);
  Screenshot(picture, o.screenshot);
}

int RunPage(const Options& o, const DriverOperator& op, std::unique_ptr<_devInfo> entry,
            const palomer::ScramblerSettings& scrambler) {
  palomer::DeviceTreeBase::AreaList areas;
  auto area = std::make_unique<_GroupInfo>();
  area->id = kAreaId;
  std::snprintf(area->name, sizeof area->name, "%s", "Driver");
  areas.push_back(std::move(area));
  palomer::DeviceTreeBase::DeviceList devices;
  devices.push_back(std::move(entry));
  palomer::config::CDlgRemoteSetup window(op, &areas, &devices, palomer::config::DefaultPageTable(), nullptr,
                                          scrambler);
  window.show();
  window.Tree()->setCurrentItem(window.Tree()->FindItem(kItemDevice, kDeviceId));
  const int set = window.PageSet();
  int status = 0;
  if (o.tab >= window.Tabs()->GetItemCount()) {
    Line(QStringLiteral("error: the %1 set has %2 tabs").arg(QLatin1String(SetName(set))).arg(window.Tabs()->GetItemCount()));
    status = 1;
  } else {
    window.Tabs()->Bar()->setCurrentIndex(o.tab);
  }
  palomer::config::CConfigPage* page = window.TabPage(set, o.tab);
  Line(QStringLiteral("page: %1 %2 \"%3\" %4 %5 %6")
           .arg(QLatin1String(SetName(set)))
           .arg(o.tab)
           .arg(OneLine(window.Tabs()->Bar()->tabText(o.tab)))
           .arg(QLatin1String(page ? page->metaObject()->className() : "none"))
           .arg(window.Loaded(set, o.tab) ? QStringLiteral("loaded") : QStringLiteral("not-loaded"))
           .arg(page && page->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")));
  const int failures = RunActions(
      o, [&]() -> QWidget* { return page ? static_cast<QWidget*>(page) : window.Tabs()->PageArea(); },
      [&] { return window.Worker().Busy(); },
      [&](QWidget* dialog) {
        if (dialog) {
          PrintDialog(dialog, o);
          return;
        }
        const QPixmap picture = Render(&window);
        if (page) PrintControls(page, stdout);
        Screenshot(picture, o.screenshot);
      });
  window.hide();
  return failures > 0 ? 1 : status;
}

int RunPicker(const Options& o, const DriverOperator& op, palomer::DeviceSession* session) {
  palomer::config::CallWorker worker;
  CDlgCopyChannelTo picker(&op);
  if (CDevice* dvr = session->AsDvr()) {
    picker.SetDvrSession(dvr);
  } else {
    picker.SetKind(CDlgCopyChannelTo::kKindCamera);
    picker.SetCameraSession(session->AsCamera());
  }
  picker.SetWorker(&worker);
  picker.SetSourceChannel(o.channel);
  QObject::connect(&picker, &CDlgCopyChannelTo::configNotify, &picker, [&](int code, int value) {
    QStringList ticked;
    for (int c = 0; c < CDlgCopyChannelTo::kMaxChannels; ++c)
      if (picker.Ticked(c)) ticked << QString::number(c);
    Line(QStringLiteral("notice: 0x%1 %2 ticked: %3").arg(code, 0, 16).arg(value).arg(ticked.join(QLatin1Char(' '))));
  });
  QString result = QStringLiteral("open");
  QObject::connect(&picker, &QDialog::finished, &picker, [&](int r) {
    result = r == QDialog::Accepted ? QStringLiteral("accepted") : QStringLiteral("rejected");
  });
  picker.Prepare();
  picker.show();
  Line(QStringLiteral("picker: source %1 channels %2").arg(picker.SourceChannel()).arg(picker.ChannelCount()));
  const int failures = RunActions(
      o, [&] { return &picker; }, [&] { return worker.Busy(); },
      [&](QWidget*) {
        Line(QStringLiteral("result: %1 ticks %2").arg(result).arg(picker.TickCount()));
        const QPixmap picture = Render(&picker);
        PrintControls(&picker, stdout);
        Screenshot(picture, o.screenshot);
      });
  return failures > 0 ? 1 : 0;
}

QString MaskHex(const MotionAreaEditor& editor) {
  std::uint8_t mask[palomer::config::kMotionMaskBytes] = {};
  editor.GetAreaMask(mask);
  return QByteArray(reinterpret_cast<const char*>(mask), sizeof mask).toHex();
}

// Opens the channel's live view without a window and waits for a picture.
bool WaitForLivePicture(palomer::DeviceSession* session, const Options& o, const std::string& password) {
  if (session->OpenChannel(nullptr, o.channel, 0, o.user, password) != 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (session->CaptureImage(o.channel, &pixels, &width, &height, 1)) {
      Line(QStringLiteral("live: picture %1x%2").arg(width).arg(height));
      return true;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int RunEditor(const Options& o, const DriverOperator& op, palomer::DeviceSession* session,
              const std::string& password) {
  std::unique_ptr<MotionAreaEditor> editor;
  int columns = palomer::config::CDlgLocaleDVR::kColumns;
  if (CDevice* dvr = session->AsDvr()) {
    auto e = std::make_unique<palomer::config::CDlgLocaleDVR>(&op);
    e->SetSession(dvr);
    editor = std::move(e);
  } else {
    auto e = std::make_unique<palomer::config::CDlgLocale>(&op);
    e->SetDeviceKind(palomer::config::CDlgLocale::kKindCamera);
    e->SetCameraSession(session->AsCamera());
    columns = palomer::config::CDlgLocale::kColumns;
    editor = std::move(e);
  }
  int status = 0;
  if (o.live && !WaitForLivePicture(session, o, password)) {
    Line(QStringLiteral("error: no live picture of channel %1").arg(o.channel));
    status = 1;
  }
  std::uint8_t mask[palomer::config::kMotionMaskBytes] = {};
  const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(o.mask_hex));
  std::copy(bytes.begin(), bytes.begin() + std::min<qsizetype>(bytes.size(), sizeof mask), mask);
  editor->SetChannel(o.channel);
  editor->SetGrid(1, columns, o.ntsc ? 10 : 12, 0);
  editor->SetAreaMask(mask);
  QString result = QStringLiteral("open");
  QObject::connect(editor.get(), &QDialog::finished, editor.get(), [&](int r) {
    result = r == QDialog::Accepted ? QStringLiteral("accepted") : QStringLiteral("rejected");
  });
  editor->Prepare();
  editor->show();
  Line(QStringLiteral("editor: channel %1 grid %2x%3").arg(o.channel).arg(columns).arg(o.ntsc ? 10 : 12));
  const int failures = RunActions(
      o, [&] { return editor.get(); }, [] { return false; },
      [&](QWidget*) {
        Line(QStringLiteral("result: %1 mask %2").arg(result, MaskHex(*editor)));
        const QPixmap picture = Render(editor.get());
        PrintControls(editor.get(), stdout);
        Screenshot(picture, o.screenshot);
      });
  return failures > 0 ? 1 : status;
}

int Run(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr, "page_driver: %s\n%s", error.c_str(), Usage());
    return 2;
  }
  if (o.help) {
    std::fputs(Usage(), stdout);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  std::string data = o.data_folder.empty() ? std::string("./") : o.data_folder;
  if (data.back() != '/') data += '/';
  const DriverOperator op(o.lang_dir.empty() ? std::string(PALOMER_LANG_DIR) : o.lang_dir, o.language, data,
                          o.rights);
  palomer::ui::SetTextLookup([&op](const QString& key) { return op.GetLangText(key.toStdString()); });
  if (o.show == Show::kList) return ListPages(op);

  palomer::ui::SetMessageBoxHook([](const palomer::ui::MessageRequest& r) {
    Line(QStringLiteral("message: ") + OneLine(r.text));
    return r.buttons == palomer::ui::kMbYesNo ? palomer::ui::kIdYes : palomer::ui::kIdOk;
  });

  palomer::devices::DeviceConnector connector(nullptr);
  auto entry = std::make_unique<_devInfo>();
  entry->id = kDeviceId;
  entry->area_id = kAreaId;
  entry->kind = o.camera ? kDeviceKindCamera : kDeviceKindDvr;
  std::snprintf(entry->address, sizeof entry->address, "%s", o.address.c_str());
  std::snprintf(entry->name, sizeof entry->name, "%s", "Device");
  std::snprintf(entry->display, sizeof entry->display, "%s", "Device");
  entry->media_port = static_cast<std::uint16_t>(o.port);
  entry->command_port = static_cast<std::uint16_t>(o.camera ? o.port : o.rpc_port);
  entry->user = o.user;
  entry->password = o.password;
  palomer::devices::ConnectOutcome why{palomer::devices::ConnectFailure::kOther};
  palomer::DeviceSession* session = connector.OpenSession(palomer::SessionTargetOf(*entry), &why);
  if (!session) {
    const std::string reason = palomer::devices::ConnectFailureText(
        why, [&op](const char* key) { return op.GetLangText(key).toStdString(); });
    std::fprintf(stderr, "page_driver: cannot open the device: %s\n", reason.c_str());
    return 3;
  }
  entry->session = session;
  std::string live_password = o.password;
  if (CDevice* dvr = session->AsDvr()) {
    if (dvr->IsPasswordScrambled()) live_password = connector.ScramblePassword(o.password);
    Line(QStringLiteral("device: dvr channels %1 level %2 capability 0x%3%4")
             .arg(dvr->GetChannelCount())
             .arg(dvr->GetLoginLevel())
             .arg(dvr->GetCapabilityWord(), 0, 16)
             .arg(dvr->IsPasswordScrambled() ? QStringLiteral(" scrambled") : QString()));
  } else if (CDeviceIpcam* camera = session->AsCamera()) {
    Line(QStringLiteral("device: camera kind %1 channels %2").arg(camera->GetKindCode()).arg(camera->GetChannelCount()));
  }

  int status = 0;
  switch (o.show) {
    case Show::kPage: status = RunPage(o, op, std::move(entry), connector.Settings().scrambler); break;
    case Show::kPicker: status = RunPicker(o, op, session); break;
    case Show::kEditor: status = RunEditor(o, op, session, live_password); break;
    case Show::kList: break;
  }
  palomer::ui::SetMessageBoxHook(nullptr);
  palomer::devices::DiscardSession(session);
  return status;
}

}  // namespace
}  // namespace page_driver

int main(int argc, char** argv) {
  const int result = page_driver::Run(argc, argv);
  palomer::CheckLeaksBeforeLibraryTeardown();
  return result;
}

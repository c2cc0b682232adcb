#include "player_app.h"

#include <QEvent>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "test_probe/test_probe.h"
#include "player_dlg.h"
#include "player_texts.h"
#include "ui/resource_images.h"
#include "ui/ui_texts.h"
#include "video_host_wnd.h"

namespace {

// Calls `report` again each time the window changes size or place.
class ReportOnChange : public QObject {
 public:
  ReportOnChange(QObject* parent, std::function<void()> report) : QObject(parent), report_(std::move(report)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
      QTimer::singleShot(0, this, [this] { report_(); });
    return false;
  }

 private:
  std::function<void()> report_;
};

}  // namespace

void CPlayerApp::Prepare() {
  // Nothing is kept between runs: Qt's own settings of the user (where its
  // file dialog would keep its history and last folder) get a folder that
  // can never be made, so they are neither read nor written.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  Q_INIT_RESOURCE(kvplayer_resources);
  palomer::ui::ResourceImages::SetPictureFolder(QStringLiteral(":/kvplayer/pictures"));
  palomer::ui::SetTextLookup([](const QString& key) { return kvplayer::GetUiText(key); });
}

int CPlayerApp::InitInstance() {
  Prepare();
  CPlayerDlg dlg;
  // The end-to-end tests' probe: where the window and its controls are,
  // once it is on the screen and again after each change of size or place.
  const std::vector<std::pair<const char*, QWidget*>> controls = {
      {"open", dlg.Control(CPlayerDlg::kIdOpen)},         {"play", dlg.Control(CPlayerDlg::kIdPlay)},
      {"fast", dlg.Control(CPlayerDlg::kIdFast)},         {"slow", dlg.Control(CPlayerDlg::kIdSlow)},
      {"step", dlg.Control(CPlayerDlg::kIdStep)},         {"snapshot", dlg.Control(CPlayerDlg::kIdSnapshot)},
      {"settings", dlg.Control(CPlayerDlg::kIdSettings)}, {"mute", dlg.Control(CPlayerDlg::kIdMute)},
      {"close", dlg.Control(CPlayerDlg::kIdClose)},       {"maximise", dlg.Control(CPlayerDlg::kIdMaximise)},
      {"video", dlg.Control(CPlayerDlg::kIdVideo)},       {"progress", dlg.Control(CPlayerDlg::kIdProgress)},
      {"volume", dlg.Control(CPlayerDlg::kIdVolume)}};
  if (palomer::TestProbeEnabled()) {
    palomer::ReportShownWhenReady(QStringLiteral("player"), &dlg, controls);
    dlg.installEventFilter(new ReportOnChange(&dlg, [&dlg, controls] {
      if (dlg.windowHandle() && dlg.windowHandle()->isExposed())
        palomer::ReportShownWhenReady(QStringLiteral("player"), &dlg, controls);
    }));
    CVideoHostWnd::SetMenuShownHook(
        [](QMenu* menu) { palomer::ReportShownWhenReady(QStringLiteral("menu"), menu, {}); });
  }
  dlg.exec();
  dlg.OnDestroy();
  return 0;
}

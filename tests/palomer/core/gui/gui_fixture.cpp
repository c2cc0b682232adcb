#include "gui_fixture.h"

#include <QApplication>
#include <QTimer>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "base_services/lang_texts.h"
#include "core/record_drives/record_drives.h"
#include "support/fixtures.h"

namespace palomer::test {

CBrenvikApp::Folders RunFolders(const std::string& name) {
  const std::string dir = ScratchDir(name);
  return {PALOMER_LANG_DIR, dir + "/data/", dir + "/config/"};
}

MessageRecorder::MessageRecorder() {
  palomer::ui::SetMessageBoxHook([this](const palomer::ui::MessageRequest& r) {
    seen.push_back(r);
    if (r.buttons == palomer::ui::kMbOkCancel && !answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    if (r.buttons == palomer::ui::kMbYesNo) {
      if (answers.empty()) return static_cast<int>(palomer::ui::kIdNo);
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    return static_cast<int>(palomer::ui::kIdOk);
  });
}

MessageRecorder::~MessageRecorder() { palomer::ui::SetMessageBoxHook(nullptr); }

QString En(const char* key) {
  static const palomer::LangTexts english(PALOMER_LANG_DIR, palomer::kLangEnglish);
  return QString::fromStdString(english.Get(key));
}

void OnModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(qApp);
  auto done = std::make_shared<bool>(false);
  QObject::connect(timer, &QTimer::timeout, [timer, matches, act, done] {
    if (*done) return;
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || !matches(w)) return;
    *done = true;
    timer->stop();
    timer->deleteLater();
    act(w);
  });
  timer->start(20);
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool OpenProgram(const CBrenvikApp::Folders& folders, int rights, std::unique_ptr<CBrenvikApp>* app,
                 std::unique_ptr<CBrenvikDlg>* dlg) {
  *app = std::make_unique<CBrenvikApp>(folders);
  (*app)->OpenDatabase();
  (*app)->CurrentUser().AUTH = rights;
  std::strcpy((*app)->CurrentUser().USERNAME, "Admin");
  // The recycling would delete the tests' recordings, and the windows would
  // refuse to record, whenever the machine's own drive runs low: the program
  // gets a drive with room to spare (a test of a full drive gives its own).
  (*app)->Drives().SetMeasure(
      [](const std::string&) { return DiskSpace{std::uint64_t{1} << 50, std::uint64_t{1} << 51}; });
  *dlg = std::make_unique<CBrenvikDlg>(**app);
  (*dlg)->LoadLocalPaths();
  return (*dlg)->OnInitDialog();
}

std::vector<QWidget*> ToolbarButtons(const CBrenvikDlg& dlg) {
  std::vector<QWidget*> out;
  for (int id : {CBrenvikDlg::kBtnDeviceManager, CBrenvikDlg::kBtnPlayback,     CBrenvikDlg::kBtnLocalSetup,
                 CBrenvikDlg::kBtnEMap,          CBrenvikDlg::kBtnRemoteSetup,  CBrenvikDlg::kBtnExit,
                 CBrenvikDlg::kBtnLayout1,       CBrenvikDlg::kBtnLayout4,      CBrenvikDlg::kBtnLayout9,
                 CBrenvikDlg::kBtnLayout16,      CBrenvikDlg::kBtnLayout36,     CBrenvikDlg::kBtnLayout64,
                 CBrenvikDlg::kBtnFullScreen,    CBrenvikDlg::kBtnSingleWindow, CBrenvikDlg::kBtnCapture,
                 CBrenvikDlg::kBtnRecord,        CBrenvikDlg::kBtnSound,        CBrenvikDlg::kBtnLogQuery,
                 CBrenvikDlg::kBtnLocalPlayer,   CBrenvikDlg::kAlarmButton})
    if (QWidget* button = dlg.Control(id)) out.push_back(button);
  return out;
}

QRect ScreenRect(const QWidget& w) {
  if (w.isWindow()) return w.frameGeometry();
  return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

}  // namespace palomer::test

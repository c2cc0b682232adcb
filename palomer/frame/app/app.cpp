#include "frame/app/app.h"

#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base_services/ado_interface.h"
#include "base_services/data_folder.h"
#include "base_services/data_folder_saves.h"
#include "base_services/database_writer.h"
#include "base_services/data_folder_lock.h"
#include "base_services/database_start.h"
#include "base_services/lang_texts.h"
#include "frame/app/stop_signals.h"
#include "core/users/first_admin_dialog.h"
#include "core/users/login_dialog.h"
#include "frame/main_window/main_window.h"
#include "test_probe/test_probe.h"
#include "ui/message_box.h"
#include "ui/ui_texts.h"

namespace {

// Language texts of the start, before the main window (which owns the
// texts of the run) exists.
palomer::TextLookup StartTexts(const std::string& program_folder) {
  auto texts = std::make_shared<palomer::LangTexts>(program_folder, palomer::LanguageIndexFromEnvironment());
  return [texts](std::string_view key) { return texts->Get(key); };
}

void Warn(const std::string& text) {
  palomer::ui::MessageBox(nullptr, QString::fromStdString(text), QStringLiteral("Palomer"), palomer::ui::kMbOk,
                          palomer::ui::kIconWarning);
}

// The answer a message box gives when nobody may be asked: what its escape
// button gives (No, Cancel, or OK where OK is all it has).
int AnswerUnseen(const palomer::ui::MessageRequest& request) {
  if (request.buttons == palomer::ui::kMbYesNo) return palomer::ui::kIdNo;
  if (request.buttons == palomer::ui::kMbOkCancel) return palomer::ui::kIdCancel;
  return palomer::ui::kIdOk;
}

}  // namespace

CBrenvikApp::CBrenvikApp(Folders folders) : folders_(std::move(folders)) {
  if (folders_.program.empty()) folders_.program = palomer::ProgramFolder();
  if (folders_.data.empty()) folders_.data = palomer::ResolveDataFolder();
  if (folders_.config.empty()) folders_.config = palomer::ResolveConfigFolder();
  folders_.program = palomer::WithSlash(folders_.program);
  folders_.data = palomer::WithSlash(folders_.data);
  folders_.config = palomer::WithSlash(folders_.config);
  log_ = palomer::LogRecorder(folders_.data);
}

CBrenvikApp::~CBrenvikApp() { ExitInstance(); }

std::string CBrenvikApp::ProfilePath() const { return palomer::ProfilePath(folders_.config); }

palomer::UserStore CBrenvikApp::Users() const { return palomer::UserStore(database_.get()); }

int CBrenvikApp::OpenDatabase() {
  database_ = std::make_unique<palomer::CADOInterface>();
  database_->LeaveLogAtClose();
  const std::string path = folders_.data + "MapDB.db";
  const palomer::DatabaseStart start = palomer::OpenCheckedDatabase(database_.get(), path, std::time(nullptr));
  if (start.open) StartSaves(path);
  const palomer::TextLookup text = StartTexts(folders_.program);
  const std::vector<std::string> notice = palomer::DatabaseStartNotice(start, path, text);
  if (!notice.empty()) {
    log_.Write(palomer::AsLogEvent(notice), text("IDS_SYSTEM"), std::string());
    if (!start.open) std::fprintf(stderr, "palomer: %s\n", palomer::AsLogEvent(notice).c_str());
    Warn(palomer::AsMessage(notice));
  }
  return start.open ? 1 : 0;
}

bool CBrenvikApp::LockDataFolder() {
  folder_lock_ = std::make_unique<palomer::DataFolderLock>(folders_.data, drives_);
  long long holder = 0;
  std::string error;
  const auto result = folder_lock_->TryLock(&holder, &error);
  if (result == palomer::DataFolderLock::Result::kLocked) return true;
  if (result == palomer::DataFolderLock::Result::kHeldByOther)
    error = palomer::FillFormat(StartTexts(folders_.program)("IDS_MSGALREADYRUNNING"), {folders_.data, holder});
  else if (result == palomer::DataFolderLock::Result::kDriveFull)
    error = palomer::FillFormat(StartTexts(folders_.program)("IDS_MSGDATADRIVEFULL"),
                                {folder_lock_->path(), folders_.data,
                                 static_cast<long long>(folder_lock_->FreeBytes())});
  folder_lock_.reset();
  std::fprintf(stderr, "palomer: %s\n", error.c_str());
  Warn(error);
  return false;
}

void CBrenvikApp::StartSaves(const std::string& database_path) {
  saves_results_ = std::make_unique<QObject>();
  QObject* results = saves_results_.get();
  saves_ = std::make_unique<palomer::DataFolderSaves>([this, results] {
    QMetaObject::invokeMethod(
        results, [this] {
          if (saves_) saves_->DeliverResults();
        },
        Qt::QueuedConnection);
  });
  // A save at the open-file limit has the held-back descriptors, as a
  // window has.
  saves_->SetBusyHook([this](bool busy) {
    if (busy)
      saves_loan_.emplace();
    else
      saves_loan_.reset();
  });
  // The writer's connection is opened before the run takes descriptors,
  // and before anything is written. Opening an open database flushes
  // nothing.
  database_writes_ = std::make_unique<palomer::DatabaseWriter>(*saves_, database_path);
  saves_->WaitUntil(palomer::DataFolderSaves::Clock::now() + std::chrono::seconds(10));
}

int CBrenvikApp::CloseDatabase() {
  // The writer's connection closes after what was posted to it; a close
  // leaves the write-ahead log as it is, so it flushes nothing.
  if (database_writes_) {
    database_writes_.reset();
    saves_->WaitUntil(palomer::DataFolderSaves::Clock::now() + std::chrono::seconds(2));
  }
  if (database_) {
    if (database_->IsOpen()) database_->Close();
    database_.reset();
  }
  return 1;
}

bool CBrenvikApp::ChooseFirstAdminPassword() {
  const palomer::UserStore users = Users();
  if (!users.AdminNeedsPassword()) return true;
  // Scripted runs give the password without a person.
  if (const char* given = std::getenv("PALOMER_ADMIN_PASSWORD"); given && *given)
    return users.SetFirstAdminPassword(given);
  CDlgFirstAdmin dialog(users);
  return dialog.exec() == QDialog::Accepted;
}

int CBrenvikApp::InitInstance() {
  stop_signals_ = std::make_unique<palomer::StopSignals>([this](int signal) { OnStopSignal(signal); });
  std::string error;
  if (!palomer::EnterDataFolder(folders_.data, &error)) {
    std::fprintf(stderr, "palomer: %s\n", error.c_str());
    palomer::ui::MessageBox(nullptr, QString::fromStdString(error), QStringLiteral("Palomer"), palomer::ui::kMbOk,
                            palomer::ui::kIconWarning);
    return 1;
  }
  // A box is reported with its text, and shown once it has the keyboard,
  // since tests answer it with a key.
  if (palomer::TestProbeEnabled())
    palomer::ui::SetMessageBoxShownHook([](QWidget* box) {
      if (const auto* message = qobject_cast<QMessageBox*>(box))
        palomer::ReportEvent(QStringLiteral("message ") +
                             QString(message->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
      palomer::ReportShownWhenReady(QStringLiteral("message"), box, {}, true);
    });
  if (!LockDataFolder()) {
    palomer::ui::SetMessageBoxShownHook(nullptr);
    return 1;
  }
  scrambler_ = palomer::LoadScramblerSettings(ProfilePath());
  // Without its users nobody could log in: a database that cannot be
  // opened ends the start.
  if (!OpenDatabase()) {
    palomer::ui::SetMessageBoxShownHook(nullptr);
    ExitInstance();
    return 1;
  }

  main_window_ = std::make_unique<CBrenvikDlg>(*this);
  CBrenvikDlg* main = main_window_.get();
  palomer::ui::SetTextLookup([main](const QString& key) { return main->GetLangText(key.toStdString()); });

  bool logged_in = false;
  if (!StopAsked() && ChooseFirstAdminPassword() && !StopAsked()) {
    CDlgUserLogin login(Users(), &current_user_, ProfilePath());
    logged_in = login.exec() == CDlgUserLogin::kIdOk;
  }
  if (logged_in && !StopAsked()) {
    log_.Write(main->GetLangText("IDS_USER_LOGIN").toStdString(), main->GetLangText("IDS_SYSTEM").toStdString(),
               current_user_.USERNAME);
    main->LoadLocalPaths();
    main->OnInitDialog();
    // A stop that came during the start closes what the start began.
    if (StopAsked()) main->CloseAskedAt(palomer::StopSignals::FirstAt());
    main->RunModal();
  }
  if (StopAsked())
    EndWithoutTeardown("palomer: stopped by signal " + std::to_string(stop_signals_->Caught()) + "\n");
  // Exit left work under way to end by itself (a dead device's connect or
  // logout, a recording's file still being finished, which keeps its
  // temporary index for the next start, the start's finishing of a file an
  // earlier run left), or used up the stop's deadline: everything is saved,
  // and the teardown would wait.
  if (logged_in && main->CloseLeftWork())
    EndWithoutTeardown("palomer: ended without waiting for what was still under way at the stop's deadline\n");
  ExitInstance();
  return 0;
}

void CBrenvikApp::EndWithoutTeardown(const std::string& why) {
  // What Exit saves is saved: the main window closed as Exit closes it, or
  // never ran. What is left would only wait for devices (connections that
  // end, attempts under way), which a stop never waits for: the process's
  // end ends them. A save the stop's deadline cut keeps what it wrote:
  // the database's log, or the file it renamed into place.
  if (database_ && database_->IsOpen()) database_->Close();
  folder_lock_.reset();
  std::fputs(why.c_str(), stderr);
  std::fflush(nullptr);
  ::_exit(0);
}

bool CBrenvikApp::StopAsked() { return stop_signals_ && stop_signals_->Caught() != 0; }

void CBrenvikApp::OnStopSignal(int signal) {
  std::fprintf(stderr,
               "palomer: signal %d: stopping as Exit does (at a stop signal %u s or more after this one, or when "
               "not done within %u s, the program ends at once)\n",
               signal, palomer::StopSignals::kTogetherSeconds, palomer::StopSignals::kStopLimitSeconds);
  palomer::ui::SetMessageBoxHook(&AnswerUnseen);
  // The wall first, before the windows open over the main window close and
  // give what they hold: each file's save then runs beside the others.
  if (main_window_ && !main_window_->IsClosed()) main_window_->SaveTheWallFirst();
  stopper_ = std::make_unique<QTimer>();
  stopper_->setInterval(50);
  QObject::connect(stopper_.get(), &QTimer::timeout, [this] { StopStep(); });
  stopper_->start();
}

void CBrenvikApp::StopStep() {
  // One window a step: a closed dialog's loop must end before the next.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    return;
  }
  if (QWidget* modal = QApplication::activeModalWidget()) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog) {
      modal->close();
    } else if (dialog != stop_closed_) {
      // Ended as its owner ends it, whatever Escape does there: its own
      // ending runs (a try under way ends, what it changed is kept).
      stop_closed_ = dialog;
      dialog->done(QDialog::Rejected);
    } else {
      // Still open a step later: closed past what it would refuse.
      dialog->QDialog::done(QDialog::Rejected);
    }
    return;
  }
  if (!main_window_) return;
  // Before the main window shows, the connects leave their host names'
  // lookups. Once it shows, it closes as Exit closes it, also while its
  // start connects the devices of the saved windows: that start then ends.
  if (!main_window_->IsShown()) {
    main_window_->StopConnects();
  } else if (!main_window_->IsClosed()) {
    stopper_->stop();
    main_window_->CloseAskedAt(palomer::StopSignals::FirstAt());
  }
}

void CBrenvikApp::ExitInstance() {
  if (main_window_) {
    palomer::ui::SetTextLookup(nullptr);
    palomer::ui::SetMessageBoxShownHook(nullptr);
    main_window_.reset();
  }
  CloseDatabase();
  // Everything is saved: another start may take the folder.
  folder_lock_.reset();
  if (stopper_) {
    stopper_.reset();
    palomer::ui::SetMessageBoxHook(nullptr);
  }
}

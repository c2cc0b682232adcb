#include "frame/main_window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

#include "base_services/ado_interface.h"
#include "core/alarms/alarm_show_dlg.h"
#include "core/users/app_context.h"
#include "core/users/cut_saves_notice.h"
#include "core/users/right_check.h"
#include "base_services/data_folder.h"
#include "base_services/data_folder_saves.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/area_list/area_page_services.h"
#include "core/area_list/area_panel_page.h"
#include "core/device_tree/device_panel_page.h"
#include "core/device_tree/entry_sessions.h"
#include "core/live_view/selected_window_ptz.h"
#include "core/ptz/ptz_panel_page.h"
#include "core/emap/emap_services.h"
#include "core/live_view/grid_layout.h"
#include "core/live_view/session_carry.h"
#include "core/live_view/video_grid.h"
#include "base_services/le_bytes.h"
#include "base_services/stop_hard_end.h"
#include "core/alarms/nid_alarm_dlg.h"
#include "core/area_list/page_area.h"
#include "core/ptz/ptz_page.h"
#include "core/device_tree/page_device.h"
#include "core/device_manager/background_call.h"
#include "devices/connect_workers.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"
#include "devices/record_fault_report.h"
#include "frame/main_window/local_player_start.h"
#include "frame/main_window/skin_background.h"
#include "frame/main_window/status_text.h"
#include "frame/main_window/top_level_windows.h"
#include "test_probe/test_probe.h"
#include "core/live_view/dlg_video_output.h"
#include "core/log_query/dlg_log_query.h"
#include "core/record_drives/record_drives.h"
#include "core/session_services/session_services.h"
#include "core/alarms/alarm_switching.h"
#include "core/local_setup/local_setup_services.h"
#include "core/schedule/schedule_recording.h"
#include "recording_files/finishing_files.h"
#include "ui/bmp_button.h"
#include "ui/color_tab_ctrl.h"
#include "ui/colour_button.h"
#include "ui/descriptor_reserve.h"
#include "ui/menu_resources.h"
#include "ui/message_box.h"
#include "ui/pub_skin.h"
#include "ui/resource_images.h"

namespace {

const QString kTitle = QStringLiteral("Palomer");

QSize ScreenSize() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().size() : QSize(1024, 768);
}

QIcon ProgramIcon() {
  const QImage icon = palomer::ui::ResourceImages::Instance().Image(131, QStringLiteral("ICON"));
  return icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon));
}

// Where each text button sits and the key of its text.
struct TextButton {
  int id;
  const char* key;
  int x, width;
};
const TextButton kTextButtons[] = {
    {CBrenvikDlg::kBtnDeviceManager, "IDS_BTN_DEVICE_MANAGE", 30, 145},
    {CBrenvikDlg::kBtnPlayback, "IDS_BTN_PLAYBACK", 179, 140},
    {CBrenvikDlg::kBtnLocalSetup, "IDS_BTN_LOCAL_SETUP", 335, 130},
    {CBrenvikDlg::kBtnEMap, "IDS_BTN_EMAP", 470, 125},
    {CBrenvikDlg::kBtnRemoteSetup, "IDS_BTN_REMOTE_USER", 605, 140},
    {CBrenvikDlg::kBtnExit, "IDS_BTN_EXIT_SYSTEM", 750, 128},
};

// The picture buttons of the bottom row, 46 x 46 at (x, H - 101).
struct PictureButton {
  int id;
  const char* key;
  int x;
};
const PictureButton kPictureButtons[] = {
    {CBrenvikDlg::kBtnLayout1, "IDS_BTN_SINGLE_WINDOW", 12},
    {CBrenvikDlg::kBtnLayout4, "IDS_BTN_FOUR_WINDOW", 74},
    {CBrenvikDlg::kBtnLayout9, "IDS_BTN_NINE_WINDOW", 136},
    {CBrenvikDlg::kBtnLayout16, "IDS_BTN_SIXTEEN_WINDOW", 198},
    {CBrenvikDlg::kBtnLayout36, "IDS_BTN_36_WINDOW", 260},
    {CBrenvikDlg::kBtnLayout64, "IDS_BTN_SIXTY_WINDOW", 322},
    {CBrenvikDlg::kBtnFullScreen, "IDS_BTN_MUL_WINDOW_FULL", 384},
    {CBrenvikDlg::kBtnSingleWindow, "IDS_BTN_SINGLE_WINDOW_FULL", 446},
    {CBrenvikDlg::kBtnCapture, "IDS_BTN_CAPTURE", 508},
    {CBrenvikDlg::kBtnRecord, "IDS_MENU_VIDEO_LOCALRECORD", 570},
    {CBrenvikDlg::kBtnSound, "IDS_STRMUTEOFF", 632},
    {CBrenvikDlg::kBtnLogQuery, "IDS_LOGQUERY", 694},
};

}  // namespace

// The client area: it shows the composed frame; the controls sit on it.
class CBrenvikDlg::Client : public QWidget {
 public:
  explicit Client(CBrenvikDlg* owner) : QWidget(owner), owner_(owner) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (owner_->composed_pixmap_.isNull()) {
      p.fillRect(rect(), Qt::black);
    } else {
      p.fillRect(rect(), Qt::black);
      p.drawPixmap(0, 0, owner_->composed_pixmap_);
    }
    // A screen smaller than the frame: the window minimises itself.
    const QSize screen = ScreenSize();
    if (screen.width() < 1024 || screen.height() < 768)
      QTimer::singleShot(0, owner_, [o = owner_] { o->showMinimized(); });
  }

 private:
  CBrenvikDlg* owner_;
};

void SplitString(const QString& text, QChar separator, QStringList* pieces) {
  pieces->clear();
  qsizetype start = 0;
  for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, start)) {
    pieces->append(text.mid(start, at - start));
    start = at + 1;
  }
  if (start < text.size()) pieces->append(text.mid(start));
}

void CBrenvikDlg::ShowScheduleCaption(palomer::_ChnlInfo& channel, bool recording) {
  CDlgVideoOutput* window = channel.window;
  if (!window) return;
  const QString name = palomer::DeviceText(channel.name);
  if (recording)
    window->SetCaption(name + QStringLiteral("   R"));
  else if (!window->IsRecording())
    window->SetCaption(name);
}

QString GetDefaultBackupPath(const std::string& data_folder) {
  return QString::fromStdString(data_folder) + QStringLiteral("DVR/BACKUP/");
}

CBrenvikDlg::CBrenvikDlg(palomer::AppContext& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      operator_(app, GetUserLanguage()),
      directory_(std::make_unique<palomer::DeviceListDirectory>()),
      lists_(directory_->Lists()),
      windows_(std::make_unique<palomer::TopLevelWindows>(
          palomer::TopLevelWindows::Hosts{operator_, *directory_, app.Scrambler(), app.ProfilePath(), this,
                                          [this] { return NoticeArea(); }})),
      grid_(std::make_unique<palomer::VideoGrid>(operator_, *directory_, *windows_, this,
                                                 palomer::VideoGrid::Frame{[this](bool show) { ShowChrome(show); }})),
      scrambler_(app.Scrambler().offset),
      session_services_(std::make_unique<palomer::SessionServices>(
          palomer::SessionServices::Hosts{operator_, *directory_, *windows_}, this)),
      connector_(std::make_unique<palomer::devices::DeviceConnector>(
          session_services_.get(), palomer::devices::LoadConnectionSettings(app.ProfilePath()))),
      connect_workers_(std::make_unique<palomer::devices::ConnectWorkers>()),
      sessions_(std::make_unique<palomer::DeviceSessions>(
          *directory_, *connector_,
          palomer::DeviceSessions::Calls{
              [this](std::vector<palomer::DeviceSessions::Job> jobs) {
                palomer::BackgroundCall call;
                return call.Run(*connect_workers_, std::move(jobs)) != palomer::BackgroundCall::Result::kBusy;
              },
              [this](palomer::DeviceSessions::Job job) {
                return connect_workers_->Start(job.first, std::move(job.second));
              },
              [this](palomer::_devInfo& device) { preview_->DisconnectDeviceEntry(device); }})),
      schedule_(std::make_unique<palomer::ScheduleRecording>(*directory_, &ShowScheduleCaption)),
      alarm_switching_(std::make_unique<palomer::AlarmSwitching>(operator_, *grid_, [this] { return in_tray_; })),
      local_setup_(std::make_unique<palomer::LocalSetupServices>(
          app, *schedule_, *alarm_switching_,
          palomer::LocalSetupServices::Calls{[this] { StartRecycleTimer(); }, [this](std::function<void(bool saved)> told) {
                                              directory_->Save(palomer::SaveFailureNotice::When::kDuringRun,
                                                               std::move(told));
                                            }})),
      local_paths_(local_setup_->LocalPaths()) {
  operator_.SetLocalPaths(&local_paths_);
  preview_ = std::make_unique<palomer::LivePreview>(
      palomer::LivePreview::Hosts{operator_, *directory_, *grid_, *sessions_, *windows_}, this,
      palomer::LivePreview::MapCalls{[this](int channel_id) { emap_->HideVideosOfChannel(channel_id); },
                                     [this](int channel_id) { emap_->TitleVideosOfChannel(channel_id); }});
  directory_->SetCalls({[this] {
                          if (CPageArea* page = AreaPage()) page->RefreshTree();
                        },
                        [this] {
                          const CDlgVideoOutput* window = grid_->VideoWindow(grid_->CurrentWindow());
                          return window ? window->ChannelKey() : -1;
                        },
                        [this](const QString& line) { windows_->ShowNotice(line); }});
  emap_ = std::make_unique<palomer::EMapServices>(
      palomer::EMapServices::Hosts{operator_, *directory_, *sessions_, *windows_}, app, this,
      [this] { OnRemotePlayback(); });
  windows_->SetLaterParts({*sessions_, *local_setup_, *emap_});
  record_drives_ = std::make_unique<palomer::RecordDrives>(
      palomer::RecordDrives::Hosts{operator_, app, local_paths_, *directory_, *grid_, *windows_},
      palomer::RecordDrives::MapCalls{[this] { return emap_->VideoSessions(); },
                                      [this] { emap_->RefreshRecordTitles(); }},
      this);
  session_services_->SetOwners({*alarm_switching_, *preview_, *record_drives_});
  // A recording's file whose finish fails once its recording stopped (a
  // stop hands its files on) is told as one that could not be finished.
  palomer::recording_files::FinishingFiles::SetFailureListener(
      [host = session_services_.get()](const palomer::recording_files::FileFault& fault) {
        palomer::devices::TellCloseResult(host, nullptr, -1, std::string(), false, fault);
      });
  operator_.ReportLogFailuresTo([this](const QString& line) {
    QMetaObject::invokeMethod(this, [this, line] { windows_->ShowNotice(line); }, Qt::QueuedConnection);
  });
  // Every DVR session the connector opens reports its alarms to its host,
  // which hands them to the alarm switching.
  connector_->SetAlarmCallback(&CDevice::AlarmToHost);
  const QSize screen = ScreenSize();
  screen_width_ = screen.width();
  screen_height_ = screen.height();
  grid_->SetScreenSize(screen_width_, screen_height_);
  setWindowTitle(kTitle);
  client_ = new Client(this);
  setCentralWidget(client_);
  menu_template_ = new QMenu(this);
  palomer::ui::LoadMenuResource(*menu_template_, 133);
  // Each popup reports its own items however they are chosen (mouse,
  // keyboard or a call); the menu bar sees only those chosen with the mouse.
  const auto on_command = [this](QAction* a) { OnCommand(palomer::ui::MenuItemId(a)); };
  for (QAction* popup : menu_template_->actions()) {
    menuBar()->addAction(popup);
    if (QMenu* items = popup->menu()) connect(items, &QMenu::triggered, this, on_command);
  }
}

void CBrenvikDlg::OnCommand(int id) {
  switch (id) {
    case kCmdFileExit: OnClose(); break;
    case kCmdAbout: OnAbout(); break;
    case kCmdDeviceManager: OpenDeviceManager(); break;
    case kCmdPlayback: OnRemotePlayback(); break;
    case kCmdLocalSetup: OnLocalSetup(); break;
    case kCmdRemoteSetup: OnRemoteSetup(); break;
    case kCmdEMap: OnShowEMap(); break;
    case kCmdEditEMap: emap_->OnEditEMap(); break;
    case kCmdLogQuery:
    case kCmdLogQueryHidden: OnLogQuery(); break;
    default: break;
  }
}

CBrenvikDlg::~CBrenvikDlg() {
  // The saves given during the run reach what they save through parts of
  // this window: they end first (a close waited for them already), and
  // what came of them is told while those parts live.
  if (palomer::DataFolderSaves* saves = app_.Saves())
    saves->FinishUntil(stop_deadline_.value_or(palomer::StopDeadline()).End());
  operator_.ReportLogFailuresTo({});
  emap_->CloseWindows();
  monitor_.Stop();
  preview_->StopWorkers();
  // Camera sessions live until the end: their channels and workers end
  // here, and so do their logins (their recordings too when the window goes
  // without its close).
  for (int i = 0; i < palomer::VideoGrid::kWindows; ++i)
    if (CDlgVideoOutput* v = grid_->VideoWindow(i); v && v->Kind() != CDlgVideoOutput::kNoSession) v->ClearWindow();
  for (auto& d : lists_.devices) {
    if (!d || !d->session) continue;
    // A camera's session ends its login after its streams.
    delete d->session;
    d->session = nullptr;
    for (auto& c : lists_.channels)
      if (c && c->device == d.get()) c->session = nullptr;
  }
  // What still finishes once the stop's deadline has passed (one of its
  // own when the window goes without its close) keeps its temporary index
  // for the next start.
  palomer::recording_files::FinishingFiles::WaitAll(stop_deadline_.value_or(palomer::StopDeadline()).Left());
  palomer::recording_files::FinishingFiles::SetFailureListener({});
  if (tray_) tray_->hide();
}

int CBrenvikDlg::GetUserLanguage() { return palomer::LanguageIndexFromEnvironment(); }

void CBrenvikDlg::LoadLocalPaths() { local_setup_->LoadLocalPaths(operator_, this); }

bool CBrenvikDlg::OnInitDialog() {
  record_drives_->FinishOpenRecordings();
  // What the last run's stop could not save in time is told before the
  // list it concerns is read.
  palomer::TellSavesCutLastRun(operator_, this);
  directory_->Load(operator_, this);
  directory_->TieChannelsToDevices();
  emap_->LoadTables(&lists_.counters);
  TranslateMenu();
  setWindowIcon(ProgramIcon());

  const QSize screen = ScreenSize();
  screen_width_ = screen.width();
  screen_height_ = screen.height();
  setGeometry(0, 0, screen_width_, screen_height_);
  setWindowTitle(kTitle);
  skin_bitmap_ = palomer::ui::LoadBitmapResource(138);

  grid_->SetScreenSize(screen_width_, screen_height_);
  grid_->CreateWindows(client_);
  skin_ = std::make_unique<CpubSkin>();

  // The side panel: tab strip and its three pages.
  tab_strip_ = std::make_unique<CColorTabCtrl>(client_, 1.0, 1.0);
  tab_strip_->CreateTabButtons();
  connect(tab_strip_.get(), &CColorTabCtrl::skinButtonClick, this,
          [this](int id, int phase) { OnTabButton(id, phase); });
  RegisterSidePanelPages();
  const std::vector<palomer::ui::Page*> pages =
      side_pages_.Permitted([this](int right) { return operator_.HasRight(right) != 0; });
  for (std::size_t i = 0; i < pages.size() && i < pages_.size(); ++i) {
    QWidget* page = pages[i]->Create(client_);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(37, 43, 52));
    page->setPalette(pal);
    page->setGeometry(screen_width_ - 184, 77, 173, screen_height_ - 194);
    page->setVisible(i == 0);
    pages_[i] = page;
    tab_strip_->AddTab(page, pages[i]->Title());
  }
  tab_strip_->SetCurSel(0);

  BuildControls();
  monitor_.SetCallback(this, &CBrenvikDlg::OnStatusCallback);
  monitor_.Start();
  directory_->DeviceTree()->FillTree(0);

  grid_->ResetLayoutState();
  ComposeBackground();
  LayoutControls();
  grid_->LayoutGrid(0, 64);
  CreateAlarmWindows();
  show();
  initialised_ = true;
  // The Exit button answers from here on, also while the start connects.
  palomer::ReportShown(QStringLiteral("frame"), client_, {{"exit", Control(kBtnExit)}});
  if (auto* screen_object = QGuiApplication::primaryScreen())
    connect(screen_object, &QScreen::geometryChanged, this, [this] { OnScreenChanged(); });

  // Ask whether to reconnect the channels the windows showed last time,
  // when they showed any (never on a first start). Declined (a stop
  // signal declines it too), the assignment is not lost: list.dat keeps it
  // until the operator places or empties a window.
  bool assignment_saved = false;
  for (const auto& w : lists_.windows)
    assignment_saved = assignment_saved || directory_->FindChannelByKey(w.channel_id);
  if (assignment_saved) {
    if (palomer::ui::MessageBox(this, GetLangText("IDS_MSGLASTCONNECTION"), kTitle, palomer::ui::kMbYesNo,
                                palomer::ui::kIconQuestion) == palomer::ui::kIdYes)
      preview_->StartAssignedChannels();
    else
      grid_->KeepSavedAssignment();
  }
  // Exit while the devices were being connected ended the run.
  if (closed_) return true;
  directory_->DeviceTree()->StartReachabilityThread();
  StartRecycleTimer();
  record_drives_->Start();
  alarm_switching_->SetLastSwitch(palomer::AlarmTickCount());
  running_ = true;
  palomer::ReportShown(QStringLiteral("main"), client_,
                       {{"exit", Control(kBtnExit)}, {"layout1", Control(kBtnLayout1)},
                        {"layout4", Control(kBtnLayout4)}, {"layout9", Control(kBtnLayout9)},
                        {"layout16", Control(kBtnLayout16)}, {"layout36", Control(kBtnLayout36)},
                        {"layout64", Control(kBtnLayout64)}, {"fullscreen", Control(kBtnFullScreen)},
                        {"single", Control(kBtnSingleWindow)}, {"logquery", Control(kBtnLogQuery)},
                        {"record", Control(kBtnRecord)}, {"devicemanager", Control(kBtnDeviceManager)},
                        {"remotesetup", Control(kBtnRemoteSetup)}, {"localsetup", Control(kBtnLocalSetup)},
                        {"playback", Control(kBtnPlayback)}, {"capture", Control(kBtnCapture)}, {"emap", Control(kBtnEMap)},
                        {"video1", grid_->VideoWindow(0)},
                        {"areatab", tab_strip_ ? tab_strip_->AreaTab() : nullptr}, {"status", status_field_}});
  return true;
}

void CBrenvikDlg::BuildControls() {
  auto skinned = [this](int id, const QString& caption, const QString& tip) {
    auto* b = new CButtonST(client_);
    b->SetDlgCtrlID(id);
    b->setText(caption);
    b->SetFlat(true);
    b->SetBackgroundSource(&composed_pixmap_);
    b->SetTransparent(false);
    b->SetTooltipText(tip, true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  for (const TextButton& t : kTextButtons) {
    const QString text = GetLangText(t.key);
    text_buttons_.push_back(skinned(t.id, text, text));
  }
  status_field_ = skinned(kStatusField, QString(), QStringLiteral("日期时间"));
  status_field_->setEnabled(false);
  // The clock and load fit the field on one line.
  QFont small = status_field_->font();
  const QString widest = GetLangText("IDS_STRFILETIME") + QStringLiteral(":00:00:00  CPU: 100%");
  small.setStretch(QFont::SemiCondensed);
  for (int px = 12; px >= 8; --px) {
    small.setPixelSize(px);
    if (QFontMetrics(small).horizontalAdvance(widest) <= 136 - 6) break;
  }
  status_field_->setFont(small);
  for (const PictureButton& t : kPictureButtons) picture_buttons_.push_back(skinned(t.id, QString(), GetLangText(t.key)));
  player_button_ = skinned(kBtnLocalPlayer, QString(), GetLangText("IDS_LOCALPLAY"));

  auto on = [this](int id, void (CBrenvikDlg::*handler)()) {
    if (auto* b = qobject_cast<QAbstractButton*>(Control(id))) connect(b, &QAbstractButton::clicked, this, handler);
  };
  on(kBtnExit, &CBrenvikDlg::OnClose);
  on(kBtnDeviceManager, &CBrenvikDlg::OpenDeviceManager);
  on(kBtnPlayback, &CBrenvikDlg::OnRemotePlayback);
  on(kBtnLocalSetup, &CBrenvikDlg::OnLocalSetup);
  on(kBtnRemoteSetup, &CBrenvikDlg::OnRemoteSetup);
  on(kBtnEMap, &CBrenvikDlg::OnShowEMap);
  on(kBtnLogQuery, &CBrenvikDlg::OnLogQuery);
  on(kBtnLocalPlayer, &CBrenvikDlg::OnLocalPlayer);
  on(kBtnLayout1, &CBrenvikDlg::OnLayout1);
  on(kBtnLayout4, &CBrenvikDlg::OnLayout4);
  on(kBtnLayout9, &CBrenvikDlg::OnLayout9);
  on(kBtnLayout16, &CBrenvikDlg::OnLayout16);
  on(kBtnLayout36, &CBrenvikDlg::OnLayout36);
  on(kBtnLayout64, &CBrenvikDlg::OnLayout64);
  on(kBtnFullScreen, &CBrenvikDlg::OnFullScreen);
  on(kBtnSingleWindow, &CBrenvikDlg::OnMaximizeWindow);
  on(kBtnCapture, &CBrenvikDlg::OnCapture);
  on(kBtnRecord, &CBrenvikDlg::OnRecordAll);
  on(kBtnSound, &CBrenvikDlg::OnSoundToggle);
  grid_->SetToolbarButtons(qobject_cast<CButtonST*>(Control(kBtnRecord)), qobject_cast<CButtonST*>(Control(kBtnSound)));

  alarm_button_ = new CBmpButton();
  alarm_button_->Create(QString(), QRect(10, 10, 90, 20), client_, kAlarmButton);
  alarm_button_->SetToolTipText(GetLangText("IDS_STRALARM"));
  alarm_button_->LoadStateOffBitmap(237);
  alarm_button_->LoadStateOnBitmap(236);
  alarm_button_->setFocusPolicy(Qt::NoFocus);
  alarm_switching_->SetAlarmButton(alarm_button_);
  connect(alarm_button_, &QAbstractButton::clicked, this, &CBrenvikDlg::OnAlarmButton);
}

void CBrenvikDlg::TranslateMenu() {
  const QList<QAction*> top = menuBar()->actions();
  const char* top_keys[] = {"IDS_MENU_FILE", "IDS_MENU_TOOLS", "IDS_MENU_HELP"};
  for (int i = 0; i < 3 && i < top.size(); ++i) top[i]->setText(GetLangText(top_keys[i]));
  auto item = [](QAction* popup, int pos) -> QAction* {
    if (!popup || !popup->menu()) return nullptr;
    const QList<QAction*> items = popup->menu()->actions();
    return pos < items.size() ? items[pos] : nullptr;
  };
  auto set = [&](QAction* popup, int pos, int command, const char* key) {
    if (QAction* a = item(popup, pos)) {
      a->setText(GetLangText(key));
      a->setData(command);
    }
  };
  if (top.size() < 3) return;
  set(top[0], 0, kCmdFileExit, "IDS_BTN_EXIT_SYSTEM");
  set(top[1], 0, kCmdDeviceManager, "IDS_BTN_DEVICE_MANAGE");
  set(top[1], 2, kCmdPlayback, "IDS_BTN_PLAYBACK");
  set(top[1], 4, kCmdLocalSetup, "IDS_BTN_LOCAL_SETUP");
  set(top[1], 6, kCmdRemoteSetup, "IDS_BTN_REMOTE_USER");
  set(top[1], 7, kCmdEMap, "IDS_BTN_EMAP");
  set(top[1], 8, kCmdLogQuery, "IDS_LOGQUERY");
  if (QAction* edit_map = item(top[1], 9)) top[1]->menu()->removeAction(edit_map);
  // Commands the logged-in user has no right to are greyed.
  auto allow = [&](int pos, bool allowed) {
    if (QAction* a = item(top[1], pos)) a->setEnabled(allowed);
  };
  allow(0, app_.HasRight(palomer::kRightDeviceManagement));
  allow(2, app_.HasRight(palomer::kRightRemotePlayback));
  allow(4, app_.HasRight(palomer::kRightLocalPaths | palomer::kRightRecordSchedule |
                         palomer::kRightUserManagement));
  allow(6, app_.HasRight(palomer::kRightRemoteConfig));
  allow(7, app_.HasRight(palomer::kRightEMap));
  allow(8, app_.HasRight(palomer::kRightLogQuery));
  set(top[2], 0, kCmdAbout, "IDS_ABOUTBOX");
}

int CBrenvikDlg::RunModal() {
  if (closed_) return 0;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  return 0;
}

void CBrenvikDlg::closeEvent(QCloseEvent* event) {
  if (!closed_) OnClose();
  event->accept();
}

void CBrenvikDlg::OnClose() { CloseAskedAt(palomer::StopDeadline::Clock::now()); }

void CBrenvikDlg::CloseAskedAt(palomer::StopDeadline::Clock::time_point asked) {
  if (closed_) return;
  closed_ = true;
  stop_deadline_.emplace(asked);
  // Whatever the stop then waits on, the process ends at the hard end.
  palomer::StopHardEnd::Start(asked, palomer::StopHardEnd::kExitStatus);
  // The window and the tray icon go first: what follows may wait for
  // devices that no longer answer.
  hide();
  if (tray_) tray_->hide();
  alarm_switching_->Close();
  // A wait for a connect (the device tree's) ends now, and so does the
  // join at the end.
  StopConnects();
  // What the operator set up and changed is given to be saved before
  // anything that may wait on a device or a drive: a stop that its time
  // limit cuts short then costs only the last seconds of the recordings,
  // which the next start finishes. The window assignments (as the windows
  // show them now) and list.dat first, then the map tables when they
  // changed; what holds its last save already is not written again, so a
  // slow data drive costs only the flushes of what changed. Each file is
  // flushed on a thread of its own, side by side with the others and with
  // the rest of the stop, while the channels still hold their descriptors,
  // so with those held back, also at the open-file limit.
  SaveTheWall();
  emap_->SaveChangedTablesAtExit();
  sessions_->Close();
  monitor_.Stop();
  preview_->StopWorkers();
  record_drives_->Stop();
  // The schedule's recordings end before the sessions close.
  schedule_->Stop();
  // The marks' video windows end their channels, recordings and sessions.
  emap_->CloseWindows();
  // Channels stop (and their recordings are handed on to be finished)
  // before any session goes.
  for (int i = 0; i < palomer::VideoGrid::kWindows; ++i)
    if (CDlgVideoOutput* v = grid_->VideoWindow(i); v && v->Kind() != CDlgVideoOutput::kNoSession) v->ClearWindow();
  // A camera's recording goes on without its window, and its session stays
  // until the window goes: every recording ends now, before the wait below.
  palomer::EndRecordingsOfEntries(lists_);
  sessions_ended_ = CloseDeviceSessions();
  // Every stopped recording's files finish on threads of their own, side
  // by side; those still finishing at the deadline keep their temporary
  // indexes for the next start.
  palomer::recording_files::FinishingFiles::WaitAll(stop_deadline_->Left());
  // The saves end, or are left where the deadline finds them: a file is
  // renamed into place whole or not at all, and the database keeps every
  // commit its log holds. Their failures are told now, each file's by
  // the outcome of its last save, and so are the saves still under way,
  // with what they held.
  if (palomer::DataFolderSaves* saves = app_.Saves()) {
    saves->FinishUntil(stop_deadline_->End());
    directory_->TellFailureLeftAtExit();
    palomer::TellSavesCutAtStop(operator_, saves->StillUnderWay());
  }
  operator_.Log().Write(GetLangText("IDS_SYSTEM_EXIT").toStdString(), GetLangText("IDS_SYSTEM").toStdString(),
             app_.CurrentUser().USERNAME);
  if (loop_) loop_->quit();
}

void CBrenvikDlg::SaveTheWallFirst() {
  // During the start (its question about the last run's windows) the
  // windows do not show the wall yet: the close saves it once the start
  // has ended.
  if (running_) SaveTheWall();
}

void CBrenvikDlg::SaveTheWall() {
  if (!initialised_) return;
  if (!stop_loan_) stop_loan_.emplace();
  grid_->SaveWindowAssignmentsAtExit();
  directory_->Save(palomer::SaveFailureNotice::When::kAtExit);
}

bool CBrenvikDlg::CloseLeftWork() const {
  return closed_ && (ConnectsUnderWay() || !sessions_ended_ || (app_.Saves() && app_.Saves()->UnderWay()) ||
                     palomer::recording_files::FinishingFiles::UnderWay() > 0 || record_drives_->Busy() ||
                     stop_deadline_->Passed());
}

void CBrenvikDlg::StopConnects() { connect_workers_->Stop(); }

bool CBrenvikDlg::ConnectsUnderWay() const { return connect_workers_->AnyBusy(); }

bool CBrenvikDlg::CloseDeviceSessions() {
  // DVR and NVR sessions end, each on a thread of its own so that devices
  // which no longer answer are waited for together, until the stop's
  // deadline; camera sessions stay.
  for (auto& d : lists_.devices) {
    if (d && d->session && d->kind == palomer::kDeviceKindDvr) {
      for (int i = 0; i < palomer::VideoGrid::kWindows; ++i)
        if (CDlgVideoOutput* v = grid_->VideoWindow(i); v && v->Session() && v->Session() == d->session)
          v->ClearWindow();
      palomer::DeviceSession* session = d->session;
      d->session = nullptr;
      for (auto& c : lists_.channels)
        if (c && c->device == d.get()) c->session = nullptr;
      connector_->EndSession(session);
    }
  }
  return connector_->WaitForEndedSessionsUntil(stop_deadline_->End());
}

void CBrenvikDlg::StartRecycleTimer() { record_drives_->StartRecycleTimer(); }

void CBrenvikDlg::OpenDeviceManager() { windows_->OpenDeviceManager(); }

void CBrenvikDlg::OnShowEMap() { windows_->OnShowEMap(); }

void CBrenvikDlg::RegisterSidePanelPages() {
  const QSize screen(screen_width_, screen_height_);
  // The area page's host: the window assignment taken from the video
  // windows when a configuration is saved, the sessions of the lists a load
  // replaces ended first, and the video windows restarted with the loaded
  // assignment by a queued group preview. The schedule keeps running across
  // a load, and what was recorded goes on recording in the new sessions.
  session_carry_ = std::make_unique<palomer::SessionCarry>();
  area_host_ = std::make_unique<palomer::AreaPageServices>(
      this, palomer::AreaPageServices::Calls{[this] { grid_->SaveWindowAssignments(); }, [this] { EndSessionsOfLists(); },
                                             [this] {
                                               preview_->OnGroupPreview();
                                               session_carry_->Resume(*grid_, *directory_, *sessions_, schedule_->Channels());
                                             }});
  ptz_ = std::make_unique<palomer::SelectedWindowPtz>(operator_, *grid_, *preview_, this);
  auto area = std::make_unique<palomer::AreaPanelPage>(operator_, *directory_, *area_host_, screen);
  auto ptz = std::make_unique<palomer::PtzPanelPage>(*ptz_);
  area_panel_ = area.get();
  ptz_panel_ = ptz.get();
  side_pages_.Register(std::make_unique<palomer::DevicePanelPage>(*directory_, *preview_, screen));
  side_pages_.Register(std::move(area));
  side_pages_.Register(std::move(ptz));
}

CPageArea* CBrenvikDlg::AreaPage() const { return area_panel_ ? area_panel_->Made() : nullptr; }

CPagePTZCtrl* CBrenvikDlg::PtzPage() const { return ptz_panel_ ? ptz_panel_->Made() : nullptr; }

int CBrenvikDlg::OnPtzButton(int id, int state) {
  CPagePTZCtrl* page = PtzPage();
  return page ? ptz_->OnPtzButton(*page, id, state) : -1;
}

void CBrenvikDlg::EndSessionsOfLists() {
  session_carry_->Take(*grid_, *directory_);
  for (auto& d : lists_.devices)
    if (d && d->session) sessions_->DisconnectDeviceEntry(*d);
  // Windows that still name a channel of the old lists let it go.
  grid_->CloseEveryWindow();
}

void CBrenvikDlg::OnRecordAll() { grid_->RecordAll(); }

void CBrenvikDlg::OnSoundToggle() { grid_->ToggleSound(); }

void CBrenvikDlg::OnRemotePlayback() {
  if (palomer::CheckRight(operator_, this, palomer::kRightRemotePlayback))
    windows_->OpenRemotePlayback();
}

void CBrenvikDlg::OnLocalSetup() {
  if (palomer::CheckRight(operator_, this,
                          palomer::kRightLocalPaths | palomer::kRightRecordSchedule | palomer::kRightUserManagement))
    windows_->OpenLocalSetup();
}

void CBrenvikDlg::OnRemoteSetup() {
  if (palomer::CheckRight(operator_, this, palomer::kRightRemoteConfig))
    windows_->OpenRemoteSetup();
}

void CBrenvikDlg::OnLogQuery() {
  if (!palomer::CheckRight(operator_, this, palomer::kRightLogQuery)) return;
  if (!log_query_) log_query_ = new DlgLogQuery(operator_, this);
  // Centred on the main window every time it is asked for.
  const QRect frame = frameGeometry();
  log_query_->move(frame.center() - QPoint(log_query_->width() / 2, log_query_->height() / 2));
  log_query_->show();
  log_query_->raise();
  log_query_->activateWindow();
}

DlgLogQuery* CBrenvikDlg::LogQueryWindow() const { return log_query_; }

void CBrenvikDlg::OnLocalPlayer() {
  if (!palomer::CheckRight(operator_, this, palomer::kRightLocalPlayer)) return;
  const QString folder = QString::fromStdString(palomer::WithSlash(app_.ProgramFolder()));
  if (!palomer::StartLocalPlayer(this, folder, [this](const char* key) { return GetLangText(key); })) return;
  operator_.Log().Write(GetLangText("IDS_LOCAL_PLAY").toStdString(), GetLangText("IDS_SYSTEM").toStdString(),
             app_.CurrentUser().USERNAME);
}

QString CBrenvikDlg::ByteToHexText(unsigned char byte) {
  return QStringLiteral("%1").arg(static_cast<unsigned>(byte), 2, 16, QLatin1Char('0')).toUpper();
}

QWidget* CBrenvikDlg::ClientArea() const { return client_; }

QWidget* CBrenvikDlg::Control(int id) const {
  for (CButtonST* b : text_buttons_)
    if (b->GetDlgCtrlID() == id) return b;
  for (CButtonST* b : picture_buttons_)
    if (b->GetDlgCtrlID() == id) return b;
  if (status_field_ && id == kStatusField) return status_field_;
  if (player_button_ && id == kBtnLocalPlayer) return player_button_;
  if (alarm_button_ && id == kAlarmButton) return alarm_button_;
  return nullptr;
}

// --- Layout --------------------------------------------------------------

void CBrenvikDlg::ComposeBackground() {
  composed_ = palomer::ComposeSkinBackground(skin_bitmap_, screen_width_, screen_height_);
  composed_pixmap_ = composed_.isNull() ? QPixmap() : QPixmap::fromImage(composed_);
  composed_width_ = screen_width_;
  composed_height_ = screen_height_;
  client_->update();
}

void CBrenvikDlg::LayoutControls() {
  const int w = screen_width_, h = screen_height_;
  const bool visible = !(grid_->IsFullScreen() || grid_->IsSingleWindow());
  for (CButtonST* b : text_buttons_) {
    for (const TextButton& t : kTextButtons) {
      if (t.id != b->GetDlgCtrlID()) continue;
      b->setGeometry(t.x, 4, t.width, 36);
      const QString text = GetLangText(t.key);
      b->setText(text);
      b->SetTooltipText(text, true);
    }
    b->setVisible(visible);
  }
  if (status_field_) {
    status_field_->setGeometry(w - 165, 10, 136, 18);
    status_field_->setEnabled(false);
    status_field_->setVisible(visible);
  }
  for (CButtonST* b : picture_buttons_) {
    for (const PictureButton& t : kPictureButtons)
      if (t.id == b->GetDlgCtrlID()) b->setGeometry(t.x, h - 101, 46, 46);
    if (b->GetDlgCtrlID() == kBtnSound)
      b->SetTooltipText(GetLangText(grid_->SoundState() ? "IDS_STRMUTE" : "IDS_STRMUTEOFF"), true);
    b->setVisible(visible);
  }
  if (player_button_) {
    player_button_->setGeometry(764, h - 101, 51, 51);
    player_button_->show();
  }
  if (alarm_button_) {
    alarm_button_->setGeometry(972, h - 113, 60, 77);
    alarm_button_->setVisible(visible);
  }
  if (tab_strip_) {
    if (auto* b = tab_strip_->DeviceTab()) b->setGeometry(w - 177, 55, 36, 22);
    if (auto* b = tab_strip_->AreaTab()) b->setGeometry(w - 142, 55, 36, 22);
    if (auto* b = tab_strip_->PtzTab()) b->setGeometry(w - 107, 55, 72, 22);
    for (QWidget* page : pages_)
      if (page) page->setGeometry(w - 184, 77, 173, h - 194);
    tab_strip_->ShowWindow(visible);
  }
}

void CBrenvikDlg::OnLayout1() { grid_->RunLayoutCommand(1); }
void CBrenvikDlg::OnLayout4() { grid_->RunLayoutCommand(4); }
void CBrenvikDlg::OnLayout9() { grid_->RunLayoutCommand(9); }
void CBrenvikDlg::OnLayout16() { grid_->RunLayoutCommand(16); }
void CBrenvikDlg::OnLayout36() { grid_->RunLayoutCommand(36); }
void CBrenvikDlg::OnLayout64() { grid_->RunLayoutCommand(64); }

void CBrenvikDlg::OnFullScreen() {
  grid_->FullScreen();
}

void CBrenvikDlg::OnMaximizeWindow() {
  grid_->MaximizeSelected();
}

void CBrenvikDlg::ShowChrome(bool show) {
  if (show == !chrome_hidden_) return;
  chrome_hidden_ = !show;
  ShowSavedChrome(show);
  for (CButtonST* b : text_buttons_) b->setVisible(show);
  for (CButtonST* b : picture_buttons_) b->setVisible(show);
  if (alarm_button_) alarm_button_->setVisible(show);
  if (status_field_) status_field_->setVisible(show);
  if (tab_strip_) tab_strip_->ShowWindow(show);
}

void CBrenvikDlg::ShowSavedChrome(bool show) {
  // The caption and the menu go with the chrome; the window keeps the screen.
  menuBar()->setVisible(show);
  const bool was_visible = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, !show);
  setGeometry(0, 0, screen_width_, screen_height_);
  if (was_visible) QMainWindow::show();
}

void CBrenvikDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      if (g_pAlarmShowDlg && g_pAlarmShowDlg->isVisible())
        g_pAlarmShowDlg->hide();  // the alarm list closes first
      else if (grid_->IsFullScreen())
        grid_->ToggleFullScreen(grid_->CurrentWindow(), grid_->WindowCount());
      else if (grid_->IsSingleWindow())
        grid_->ToggleMaximizeWindow(grid_->CurrentWindow(), grid_->WindowCount());
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();  // Enter never closes the window
      return;
    default: QMainWindow::keyPressEvent(event);
  }
}

void CBrenvikDlg::OnScreenChanged() {
  const QSize screen = ScreenSize();
  if (screen.width() < 1024 || screen.height() < 768) {
    showMinimized();
    return;
  }
  if (screen.width() == composed_width_ && screen.height() == composed_height_) return;
  screen_width_ = screen.width();
  screen_height_ = screen.height();
  setGeometry(0, 0, screen_width_, screen_height_);
  ComposeBackground();
  LayoutControls();
  grid_->SetScreenSize(screen_width_, screen_height_);
  grid_->LayoutGrid(grid_->FirstShownWindow(), grid_->WindowCount());
}

int CBrenvikDlg::OnTabButton(int id, int phase) {
  if (!tab_strip_) return -1;
  if (phase != 0) return 0;
  switch (id) {
    case CColorTabCtrl::kDeviceTabId: tab_strip_->SetCurSel(0); break;
    case CColorTabCtrl::kAreaTabId: tab_strip_->SetCurSel(1); break;
    case CColorTabCtrl::kPtzTabId: tab_strip_->SetCurSel(2); break;
    default: break;
  }
  return 0;
}

void CBrenvikDlg::OnCapture() {
  grid_->SnapshotSelected();
}

void CBrenvikDlg::OnAlarmButton() {
  if (g_pAlarmShowDlg) {
    PlaceAlarmList();
    g_pAlarmShowDlg->show();
    g_pAlarmShowDlg->raise();
    // The keyboard goes to the list, so Escape closes it.
    g_pAlarmShowDlg->activateWindow();
    g_pAlarmShowDlg->List()->setFocus();
  }
  if (alarm_button_) alarm_button_->SetState(1);
}

void CBrenvikDlg::OnBackgroundAlarmOff() { alarm_switching_->SetBackgroundAlarm(false); }
void CBrenvikDlg::OnBackgroundAlarmOn() { alarm_switching_->SetBackgroundAlarm(true); }

void CBrenvikDlg::OnAbout() {
  QDialog about(this);
  about.setWindowTitle(QStringLiteral("About Palomer"));
  auto* layout = new QVBoxLayout(&about);
  auto* icon = new QLabel(&about);
  icon->setPixmap(ProgramIcon().pixmap(48, 48));
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  layout->addWidget(new QLabel(QStringLiteral("Version: 1.3.3.2"), &about), 0, Qt::AlignHCenter);
  auto* ok = new QPushButton(QStringLiteral("OK"), &about);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  about.exec();
}

// --- Status field ----------------------------------------------------------

void CBrenvikDlg::OnStatusCallback(void* user, const palomer::SystemLoadInfo* info) {
  auto* self = static_cast<CBrenvikDlg*>(user);
  if (!self || !info) return;
  const palomer::SystemLoadInfo copy = *info;
  // Runs on the monitor's thread: the field changes on the window's thread.
  QMetaObject::invokeMethod(self, [self, copy] { self->UpdateStatusText(copy); }, Qt::QueuedConnection);
}

void CBrenvikDlg::UpdateStatusText(const palomer::SystemLoadInfo& info) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (status_field_) status_field_->setText(palomer::FormatStatusText(GetLangText("IDS_STRFILETIME"), local, info.cpu_load));
}

QString CBrenvikDlg::StatusText() const { return status_field_ ? status_field_->text() : QString(); }

// --- Tray ----------------------------------------------------------------

void CBrenvikDlg::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && initialised_ && !closed_ &&
      QSystemTrayIcon::isSystemTrayAvailable())
    QTimer::singleShot(0, this, [this] { GoToTray(); });
}

void CBrenvikDlg::GoToTray() {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setToolTip(kTitle);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { OnTrayActivated(static_cast<int>(r)); });
  }
  tray_->show();
  hide();
  if (!g_NidAlarmDlg.HasWindow()) g_NidAlarmDlg.Create(this);
  in_tray_ = true;
}

void CBrenvikDlg::OnTrayActivated(int reason) {
  if (reason == QSystemTrayIcon::DoubleClick) {
    showNormal();
    setGeometry(0, 0, screen_width_, screen_height_);
    in_tray_ = false;
    return;
  }
  if (reason != QSystemTrayIcon::Context) return;
  QMenu menu(this);
  QAction* close = menu.addAction(GetLangText("IDS_MENU_CLOSE"));
  QAction* background =
      menu.addAction(GetLangText(alarm_switching_->BackgroundAlarm() ? "IDS_MENU_STOP_BACKGURANGALARM"
                                                                     : "IDS_MENU_START_BACKGURANGALARM"));
  activateWindow();
  QAction* chosen = menu.exec(QCursor::pos());
  if (chosen == close) {
    OnClose();
  } else if (chosen == background) {
    alarm_switching_->BackgroundAlarm() ? OnBackgroundAlarmOff() : OnBackgroundAlarmOn();
  }
}

// CBrenvikDlg: the main window. It fills the screen with a skinned frame: a
// row of text buttons and the status field (clock and processor load) at
// the top, the side panel with its tab strip on the right, the grid of 64
// live-view windows in the middle, the layout and tool buttons and the
// alarm button at the bottom. It composes the parts behind the narrow
// interfaces the other windows take, each from the folder that owns it (the
// operator's context, the device directory and the entries' sessions, the
// live-view grid and the live preview, the alarm switching, the map, the
// local setup's services, the program's other top-level windows, the record
// drives' care and the sessions' host made of the parts it composes),
// registers the side panel's pages, which their folders make, and runs the
// start-up and exit order of the program's state.
//
// Other windows never see this class.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/alarms/alarm_switch.h"
#include "base_services/data_folder.h"
#include "base_services/local_paths.h"
#include "base_services/password_decoder.h"
#include "base_services/stop_deadline.h"
#include "base_services/system_monitor.h"
#include "core/device_tree/device_list_directory.h"
#include "core/device_tree/device_sessions.h"
#include "core/live_view/live_preview.h"
#include "core/live_view/video_grid.h"
#include "core/users/operator_services.h"
#include "ui/descriptor_reserve.h"
#include "ui/page_registry.h"

class CBmpButton;
class EMapShowMain;
class CDlgVideoOutput;
class CDoubleClkTreeCtrl;
class CPageArea;
class QTreeWidgetItem;
namespace palomer {
class AlarmSwitching;
class AreaPageServices;
class AreaPanelPage;
class PtzPanelPage;
class SelectedWindowPtz;
class EMapServices;
class LocalSetupServices;
class ScheduleRecording;
class SessionCarry;
class TopLevelWindows;
class RecordDrives;
class SessionServices;
class AppContext;
}
namespace palomer::devices {
class ConnectWorkers;
class DeviceConnector;
}
class CButtonST;
class CColorTabCtrl;
class CDlgNotice;
class DlgLogQuery;
class CPagePTZCtrl;
class CpubSkin;
class QEventLoop;
class QMenu;
class QSystemTrayIcon;
class QTimer;

class CBrenvikDlg : public QMainWindow {
  Q_OBJECT

 public:
  // Control and command numbers of the frame and its menu.
  enum Id {
    kBtnDeviceManager = 605, kBtnPlayback = 607, kBtnLocalSetup = 610, kBtnRemoteSetup = 612,
    kBtnExit = 613, kStatusField = 614, kBtnLayout1 = 615, kBtnLayout4 = 616, kBtnLayout9 = 617,
    kBtnLayout16 = 618, kBtnLayout64 = 619, kBtnEMap = 620, kBtnFullScreen = 621, kBtnSingleWindow = 622,
    kBtnCapture = 623, kBtnRecord = 624, kBtnSound = 625, kBtnLayout36 = 626, kBtnLogQuery = 627,
    kBtnLocalPlayer = 1441, kAlarmButton = 1423,
    kCmdFileExit = 836, kCmdDeviceManager = 837, kCmdPlayback = 839, kCmdLocalSetup = 843,
    kCmdRemoteSetup = 845, kCmdAbout = 846, kCmdEMap = 32904, kCmdEditEMap = 32905, kCmdLogQuery = 32912,
    kCmdLogQueryHidden = 32911,
    kCmdTrayClose = 1035, kCmdBackgroundAlarmOff = 1036, kCmdBackgroundAlarmOn = 1037,
  };
  static constexpr int kVideoWindows = palomer::VideoGrid::kWindows;

  explicit CBrenvikDlg(palomer::AppContext& app, QWidget* parent = nullptr);
  ~CBrenvikDlg() override;

  palomer::AppContext& App() const { return app_; }

  // The operator's context the windows work in: the logged-in user, the
  // rights, the language texts (language index fixed at construction), the
  // data folder, the local folders and the operation log.
  palomer::OperatorServices& Operator() { return operator_; }
  static int GetUserLanguage();
  QString GetLangText(std::string_view key) const { return operator_.GetLangText(key); }

  // Start-up: the window's initialisation, in the program's order. Shows
  // the window. Returns true.
  bool OnInitDialog();
  // Runs until the window is closed (through OnClose); returns 0.
  int RunModal();
  // Closing, asked now (the Exit button or menu, the window's close, the
  // tray's Close): CloseAskedAt(now).
  void OnClose();
  // Closing, asked at `asked` (a stop signal's arrival): saves what changed
  // since its last save before anything that may wait on a device or a
  // drive, the window assignments and list.dat first, then the map tables;
  // then ends the channels and sessions and waits for the sessions to end
  // and the recordings' files to finish, all within one StopDeadline from
  // `asked`; writes the exit line and ends RunModal. Every way of closing
  // ends here; a second call does nothing.
  void CloseAskedAt(palomer::StopDeadline::Clock::time_point asked);
  bool IsClosed() const { return closed_; }
  // The first step of a stop, before the windows open over this one close
  // (and give what they hold to be saved): the window assignments and
  // list.dat are given to be saved, off the window's thread, with the
  // held-back descriptors lent for the rest of the stop (SaveTheWall).
  // Nothing before the start has ended: the close saves it then.
  void SaveTheWallFirst();
  // The window assignments and list.dat given to be saved, with the
  // held-back descriptors lent for the rest of the stop; nothing before the
  // window shows.
  void SaveTheWall();
  // Whether the close left work under way that the teardown would wait for
  // (a connect, a session still ending, a recording's file still being
  // finished, the start's finishing of what an earlier run left), or used
  // up its deadline: the process then ends without it.
  bool CloseLeftWork() const;
  // Whether OnInitDialog has shown the window (from its question about the
  // last run's windows on, its start included).
  bool IsShown() const { return initialised_; }
  // The connects under way, and every later one, leave their host names'
  // lookups at once (a stop before the window shows; OnClose follows).
  void StopConnects();
  // Whether a connect attempt still waits on a device (one the start or
  // the tree began, which a close leaves to end by itself).
  bool ConnectsUnderWay() const;

  // The device directory: the lists, counters and window assignments,
  // list.dat, the lookups and the device page's tree.
  palomer::DeviceListDirectory& Directory() { return *directory_; }

  // The local paths block (config.dat); one that does not read whole is
  // copied aside and the operator told.
  void LoadLocalPaths();  // hands over to LocalSetupServices::LoadLocalPaths
  // What the local setup window changes: the local paths block, the
  // schedule recording, the alarm-polling settings.
  palomer::LocalSetupServices& LocalSetup() { return *local_setup_; }
  palomer::ScheduleRecording& Schedule() { return *schedule_; }
  palomer::AlarmSwitching& AlarmSwitch() { return *alarm_switching_; }
  QString GetRecordPath() const { return operator_.GetRecordPath(); }
  QString GetCapturePath() const { return operator_.GetCapturePath(); }
  // The record drives' watch, the disk recycling and the start-up
  // finishing of recordings left open.
  palomer::RecordDrives& RecordDrives() { return *record_drives_; }
  // The recycling's timer (re)starts (the local setup's reserve changed);
  // hands over to RecordDrives::StartRecycleTimer.
  void StartRecycleTimer();

  // The electronic map: its index, display, editor and the marks' video
  // windows.
  palomer::EMapServices& Map() { return *emap_; }

  // Services of the main window to the other windows.
  unsigned GetLastDeviceType() const { return last_device_type_; }
  void SetLastDeviceType(unsigned code) { last_device_type_ = code; }

  // The sessions of the lists' entries: connecting (on the device's connect
  // worker while this window goes on handling events) and ending them, and
  // the connector that opens DVRs and logs in to cameras.
  palomer::DeviceSessions& Sessions() { return *sessions_; }

  // The program's other top-level windows (the launcher the live-view and
  // map windows open them through) and the notice window.
  palomer::TopLevelWindows& Launcher() { return *windows_; }
  // Toolbar 605 and menu 837: the device manager (the launcher tests the
  // right). Toolbar 620 and menu 32904: the map's display shown or hidden.
  // Both hand over to TopLevelWindows.
  void OpenDeviceManager();
  void OnShowEMap();
  // A command of the menu (836 to 845, 32904, 32905, 32911, 32912).
  void OnCommand(int id);
  // Toolbar and menu commands: each tests the operator's right first.
  void OnRemotePlayback();
  void OnLocalSetup();
  void OnRemoteSetup();
  // The log query window: made when there is none, centred and shown.
  void OnLogQuery();
  DlgLogQuery* LogQueryWindow() const;
  // Starts the local file player (kvplayer in the program folder, no
  // arguments, the program folder as its working folder) and logs it.
  void OnLocalPlayer();

  // The grid of the 64 live-view windows: selection, layout, drags, the
  // toolbar's sound and record state.
  palomer::VideoGrid& Grid() { return *grid_; }
  static QString ByteToHexText(unsigned char byte);

  // The live preview control: what the windows show and how channels get
  // there, the device tree's menu, the automatic sequence, lost streams.
  palomer::LivePreview& Preview() { return *preview_; }
  // Toolbar 624 and 625 (the grid records or sounds every window); hand
  // over to VideoGrid::RecordAll and VideoGrid::ToggleSound.
  void OnRecordAll();
  void OnSoundToggle();

  // The frame's chrome (menus, toolbar, side panel) shown or hidden with
  // the grid's full screen.
  void ShowChrome(bool show);
  void LayoutControls();
  // The layout, full-screen, maximise and capture buttons: each hands over
  // to the VideoGrid (RunLayoutCommand, FullScreen, MaximizeSelected,
  // SnapshotSelected).
  void OnLayout1();
  void OnLayout4();
  void OnLayout9();
  void OnLayout16();
  void OnLayout36();
  void OnLayout64();
  void OnFullScreen();
  void OnMaximizeWindow();
  void OnCapture();
  // The about box; the alarm list placed above the toolbar and shown.
  void OnAbout();
  void OnAlarmButton();
  // Tray menu 1036 and 1037: hand over to AlarmSwitching::SetBackgroundAlarm.
  void OnBackgroundAlarmOff();
  void OnBackgroundAlarmOn();
  // Tab button notice: 0 pressed, 1 released. -1 without a tab strip.
  int OnTabButton(int id, int phase);

  // Whether the window sits in the tray (the alarm pop-up shows only then);
  // going to the tray and coming back from it set it.
  void SetInTray(bool in_tray) { in_tray_ = in_tray; }
  CDlgNotice* NoticeWindow() const;

  // The PTZ page's notices (control number, 0 press or 1 release), handed
  // over to SelectedWindowPtz: 0 handled, -1 without a selected window.
  int OnPtzButton(int id, int state);
  CPagePTZCtrl* PtzPage() const;
  CPageArea* AreaPage() const;
  // Before a saved configuration replaces the lists: every session of the
  // lists ends as a disconnect ends it (the schedule keeps running; what
  // was recorded is noted to record again once the loaded windows start).
  void EndSessionsOfLists();

  // The status field, from a system monitor report.
  void UpdateStatusText(const palomer::SystemLoadInfo& info);
  static void OnStatusCallback(void* user, const palomer::SystemLoadInfo* info);

  // State of the frame read by tests.
  bool IsChromeHidden() const { return chrome_hidden_; }
  int ScreenWidth() const { return screen_width_; }
  int ScreenHeight() const { return screen_height_; }
  QWidget* Control(int id) const;
  QWidget* ClientArea() const;
  CColorTabCtrl* TabStrip() const { return tab_strip_.get(); }
  const QImage& ComposedBackground() const { return composed_; }
  QString StatusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Client;
  void BuildControls();
  void TranslateMenu();
  void ComposeBackground();
  void OnScreenChanged();
  // A channel's schedule recording began or ended: its window's caption.
  static void ShowScheduleCaption(palomer::_ChnlInfo& channel, bool recording);
  // Ends the DVR and NVR sessions, each on a thread of its own, and waits
  // for them until the stop's deadline; true when all have ended.
  bool CloseDeviceSessions();
  void GoToTray();
  void OnTrayActivated(int reason);
  void ShowSavedChrome(bool show);
  // The side panel's pages, each made by its folder, in tab order: the
  // device tree, the area (user group) page and the PTZ page.
  void RegisterSidePanelPages();
  void CreateAlarmWindows();
  // Places the alarm list along the bottom of the grid, just above the
  // toolbar, so the toolbar and its alarm button stay visible.
  void PlaceAlarmList();
  // Where the notice window goes: over the video grid, where it covers no
  // toolbar button (screen coordinates).
  QRect NoticeArea() const;

  palomer::AppContext& app_;
  palomer::OperatorServices operator_;
  std::unique_ptr<palomer::DeviceListDirectory> directory_;
  palomer::DeviceLists& lists_;  // the directory's
  // Made before the grid, the map and the live preview, which open windows
  // through it, so that it outlives them.
  std::unique_ptr<palomer::TopLevelWindows> windows_;
  std::unique_ptr<palomer::VideoGrid> grid_;
  std::unique_ptr<palomer::EMapServices> emap_;
  std::unique_ptr<CpubSkin> skin_;
  palomer::PasswordDEcoder scrambler_;
  palomer::SystemMonitor monitor_;
  // The sessions' host (devices::SessionHost).
  std::unique_ptr<palomer::SessionServices> session_services_;
  std::unique_ptr<palomer::devices::DeviceConnector> connector_;
  // After the connector: its workers end before it does.
  std::unique_ptr<palomer::devices::ConnectWorkers> connect_workers_;
  std::unique_ptr<palomer::DeviceSessions> sessions_;
  // The schedule, the alarm switching and the local setup's services
  // before the paths block that the local setup holds.
  std::unique_ptr<palomer::ScheduleRecording> schedule_;
  std::unique_ptr<palomer::AlarmSwitching> alarm_switching_;
  std::unique_ptr<palomer::LocalSetupServices> local_setup_;
  palomer::LocalPathConfig& local_paths_;
  unsigned last_device_type_ = 0;

  // Screen and layout state.
  int screen_width_;
  int screen_height_;
  int composed_width_ = 0;
  int composed_height_ = 0;
  bool chrome_hidden_ = false;

  // Frame.
  Client* client_ = nullptr;
  QImage skin_bitmap_;
  QImage composed_;
  QPixmap composed_pixmap_;  // the background the transparent buttons copy
  std::vector<CButtonST*> text_buttons_;
  std::vector<CButtonST*> picture_buttons_;
  CButtonST* status_field_ = nullptr;
  CButtonST* player_button_ = nullptr;
  CBmpButton* alarm_button_ = nullptr;
  std::unique_ptr<CColorTabCtrl> tab_strip_;
  palomer::ui::PageRegistry side_pages_;
  std::array<QWidget*, 3> pages_{};
  QMenu* menu_template_ = nullptr;
  palomer::AreaPanelPage* area_panel_ = nullptr;  // the registry's
  palomer::PtzPanelPage* ptz_panel_ = nullptr;    // the registry's
  std::unique_ptr<palomer::SelectedWindowPtz> ptz_;
  std::unique_ptr<palomer::AreaPageServices> area_host_;
  std::unique_ptr<palomer::SessionCarry> session_carry_;
  QPointer<DlgLogQuery> log_query_;
  QSystemTrayIcon* tray_ = nullptr;
  bool in_tray_ = false;
  std::unique_ptr<palomer::LivePreview> preview_;
  // Last: its timers and the recycling's thread end before the parts it
  // reaches.
  std::unique_ptr<palomer::RecordDrives> record_drives_;

  QEventLoop* loop_ = nullptr;
  bool closed_ = false;
  // From the close on: the stop's one deadline, and whether the sessions it
  // ended have all ended by then.
  std::optional<palomer::StopDeadline> stop_deadline_;
  bool sessions_ended_ = true;
  // The held-back descriptors, lent from the stop's first save to its end.
  std::optional<palomer::ui::DescriptorReserveLoan> stop_loan_;
  bool initialised_ = false;
  // The start has ended: the windows show what the operator built.
  bool running_ = false;
};

// Splits `text` at every `separator`: two separators in a row give an empty
// piece; the piece after the last separator counts only when not empty.
void SplitString(const QString& text, QChar separator, QStringList* pieces);
// The default folder of the remote playback window's backups in a data
// folder (by default the one the environment names).
QString GetDefaultBackupPath(const std::string& data_folder = palomer::ResolveDataFolder());

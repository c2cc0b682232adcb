// CPlayerDlg: the player's one window. A frameless skinned window that
// opens a local file (open button, right-click menu, drop) and plays it
// through the player engine: play and pause, stop, slower and faster,
// single frames, seeking, volume and mute, snapshots, settings, full screen
// and the English or Chinese texts. The engine is reached through a table
// of its calls (engine_calls.h); the engine shows its pictures in the video
// area, the sink the window registers.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine_calls.h"
#include "player_folders.h"
#include "player_menu_owner.h"

class CBitmapSlider;
class CPaneLayout;
class CVideoHostWnd;
class CVideoStatic;
class CxSkinButton;
class QKeyEvent;
class QLabel;
class QRubberBand;
namespace kvplayer {
class PlayerVideoSink;
}

class CPlayerDlg : public QDialog, public PlayerMenuOwner, public PlayerFolders {
  Q_OBJECT

 public:
  // Control numbers.
  enum : int {
    kIdClose = 1, kIdMinimise = 1000, kIdLogo = 1001, kIdMaximise = 1002, kIdPlay = 1003, kIdFast = 1004,
    kIdSlow = 1005, kIdStop = 1006, kIdOpen = 1007, kIdVolume = 1008, kIdMute = 1009, kIdProgress = 1010,
    kIdTopBar = 1011, kIdTopLeft = 1012, kIdTopRight = 1013, kIdLeftEdge = 1014, kIdRightEdge = 1015,
    kIdStrip = 1016, kIdBottomBar = 1017, kIdBottomLeftEdge = 1018, kIdTitle = 1019, kIdVideo = 1020,
    kIdSettings = 1022, kIdSnapshot = 1049, kIdVideoHost = 1052, kIdStep = 1054, kIdNext = 1055, kIdPrev = 1056,
    kIdTimeStart = 1060, kIdTimeEnd = 1061, kIdBottomRightEdge = 1064, kIdBottomLeft = 1066,
    kIdBottomRight = 1067, kIdSpeed = 1071,
  };
  static constexpr int kFirstWidth = 642;
  static constexpr int kFirstHeight = 556;
  static constexpr int kMinWidth = 340;
  static constexpr int kMinHeight = 308;
  static constexpr uint32_t kSnapshotBytes = 1920 * 1280 * 3 + 54;
  // Message boxes of a refused open.
  static constexpr int kOpenFailed = static_cast<int>(0xA1888017);
  static constexpr int kNotSupported = static_cast<int>(0xA188801B);

  explicit CPlayerDlg(const kvplayer::EngineCalls& engine = kvplayer::LibraryEngineCalls(), QWidget* parent = nullptr);
  ~CPlayerDlg() override;

  // PlayerMenuOwner.
  void AppendMenuItems(QMenu* menu) override;
  void OnFileOpen() override;
  void OnSettings() override;
  void ToggleFullScreen() override;
  void OnLanguage() override;

  // PlayerFolders.
  QString GetCapturePath() const override { return capture_path_; }
  int SetCapturePath(const QString& path) override;
  QString GetWatermarkPath() const override { return watermark_path_; }
  int SetWatermarkPath(const QString& path) override;

  // Runs a control's command as a click would.
  void OnCommand(int id);
  // Opens `path` and plays it.
  void OpenAndPlay(const QString& path);
  // Opens and plays the last of the dropped files.
  void DropFiles(const QStringList& paths);

  QWidget* Control(int id) const;
  CxSkinButton* Button(int id) const;
  CBitmapSlider* Slider(int id) const;
  QLabel* Label(int id) const;
  CVideoStatic* VideoArea() const { return video_; }
  CVideoHostWnd* VideoHost() const { return host_; }
  CPaneLayout* PaneLayout() const { return panes_.get(); }
  bool IsFullScreen() const { return full_screen_; }
  bool IsMaximised() const { return maximised_; }
  int SpeedStep() const { return speed_step_; }
  bool IsRawStream() const { return raw_stream_; }
  bool IsSeekable() const { return seekable_ != 0; }
  bool PositionTimerRunning() const { return pos_timer_.isActive(); }
  bool Dragging() const { return dragging_; }
  int LanguageIndex() const { return language_index_; }
  QString CurrentFile() const { return current_file_; }
  uint32_t Handle() const { return handle_; }

  // The file the open command asks for (empty: cancelled); a real file
  // dialog unless a test replaced it.
  static void SetOpenFileHook(std::function<QString(QWidget*)> hook);

  // The exit sequence (run once, also by the destructor): the engine's
  // file stopped and closed, the engine released, the text files removed.
  void OnDestroy();

  // The engine's state callback.
  static int PlayerStateCallback(uint32_t reserved, uint32_t event, uint32_t state, void* user);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void SetupUi();
  void LayoutFrame(bool show);
  void LayoutButtons(bool show);
  void LayoutTimeBar(bool show);
  void LoadSkins();
  void InitSliders();
  void ApplyTooltips();
  void CreatePanes();
  void SelectLanguageFile(const QString& wish);
  void SetWindowShape();
  // Escape and Enter, for the window or any of its controls: true when taken.
  bool PreTranslateKey(QKeyEvent* event);

  uint32_t EngineState() const;
  int OpenStream(const QString& path);
  int Play();
  int Pause();
  int Fast();
  int Slow();
  void PlayOrPause();
  void StopCommand();
  void CloseCurrent();
  void CloseStream();
  void SingleStep();
  void Mute();
  void Snapshot();
  void Maximise();
  void SetTimeLabels();
  void SeekTo(int position);
  void StartPosTimer();
  void StopPosTimer();
  void UpdatePos();
  void OnSliderMoving(int id, int pos);
  void OnSliderMoved(int id, int pos);
  void OnPlayerState(uint32_t event, uint32_t state);
  void SetPlayLook(bool pause);

  const kvplayer::EngineCalls& engine_;
  uint32_t handle_ = 0;
  PLAYER_FILE_ATTR file_attr_{};
  uint32_t seekable_ = 0;
  bool raw_stream_ = false;
  int speed_step_ = 0;
  int muted_ = 0;
  bool maximised_ = false;
  bool full_screen_ = false;
  bool initialised_ = false;
  bool destroyed_ = false;
  // Corner resize: offsets to the right and bottom edge, the outline.
  bool resizing_ = false;
  int dx_ = 0, dy_ = 0;
  QRect new_rect_;
  QRubberBand* outline_ = nullptr;
  // Moving by hand where the system cannot move the window.
  bool moving_ = false;
  QPoint move_offset_;
  QRect saved_rect_;
  QRect normal_rect_;  // before maximising
  QTimer pos_timer_;
  bool dragging_ = false;
  std::vector<unsigned char> snapshot_;
  QString current_file_;
  // The open dialog's folder and history, for this run only.
  QString open_folder_;
  QStringList open_history_;
  int language_index_ = 0;
  QString capture_path_;
  QString watermark_path_;
  std::unique_ptr<CPaneLayout> panes_;

  std::map<int, QWidget*> controls_;
  CVideoStatic* video_ = nullptr;
  CVideoHostWnd* host_ = nullptr;
  std::unique_ptr<kvplayer::PlayerVideoSink> sink_;
};

// CDlgVideoOutput: one live-view window of the main window's grid of 64. It
// shows at most one channel of a device session (a DVR/NVR or a camera, as
// palomer::DeviceSession) on its video surface, draws its own frame and title
// (green while it is the selected window, else white), records, takes
// snapshots, switches sound and forwards PTZ and picture commands for its
// channel, offers the context menu of the grid, and writes operation-log
// lines for what it does.
//
// Everything here runs on the window's thread. Decoded pictures reach the
// surface through the window's video sink (VideoSurfaceSink), whose handle
// is what the sessions pass to the media library.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/live_view/preview_rights_query.h"
#include "core/live_view/record_folder_trouble.h"
#include "core/live_view/video_menu_state.h"
#include "base_services/log_recorder.h"

class CVideoStatic;
class QLabel;
class QMenu;

namespace palomer {
class DeviceDirectory;
class DeviceSession;
class LiveViewGrid;
class OperatorContext;
class WindowLauncher;
class VideoSurfaceSink;
struct _ChnlInfo;
struct _devInfo;
}  // namespace palomer

class CDlgVideoOutput : public QWidget {
  Q_OBJECT

 public:
  enum Command {
    kCmdRemove = 847,
    kCmdStartRecord = 850,
    kCmdStopRecord = 851,
    kCmdSnapshot = 852,
    kCmdMultiFullScreen = 853,
    kCmdSingleFullScreen = 854,
    kCmdLocalSetup = 32921,
    kCmdRemoteSetup = 32922,
    kCmdDeviceManager = 32923,
    kCmdEMap = 32924,
    kCmdPlayback = 32925,
  };
  enum SessionKind { kNoSession = -1, kDvrSession = 0, kCameraSession = 2 };
  static constexpr int kSurfaceId = 830;
  static constexpr int kContextMenu = 140;
  static constexpr int kTitleBand = 18;
  static constexpr int kNoChannel = 255;
  // Room of the old snapshot buffer: 1920 x 1600 pixels of 3 bytes.
  static constexpr unsigned long kLargestSnapshot = 1920ul * 1600ul * 3ul;

  // What the window asks of the program around it: the operator's context,
  // the device directory, the grid it belongs to and the other windows its
  // menu opens. The main window is all four; tests use small fakes.
  struct Hosts {
    palomer::OperatorContext& context;
    palomer::DeviceDirectory& directory;
    palomer::LiveViewGrid& grid;
    palomer::WindowLauncher& launcher;
  };
  CDlgVideoOutput(const Hosts& hosts, int index, QWidget* parent);
  ~CDlgVideoOutput() override;

  // ---- binding a channel (called by the main window) ------------------
  // 0 started; -1 without the live-view right or without a session; -2 when
  // the session could not open the channel (the window stays empty). A DVR
  // is asked first which channels its user may preview.
  int StartChannel(palomer::DeviceSession* session, int channel, int stream_choice, const std::string& user,
                   const std::string& password);
  // Close the shown channel and empty the window (key -1, initial title).
  void ClearWindow();
  // -1 when the key names no channel or device entry, 1 when refused
  // because the channel records, 0 when removed.
  int RemoveChannel(int channel_key);

  // ---- operations of the menu and the main window's buttons -----------
  // Command 850; a recording that cannot start says why.
  void StartRecord();
  // The same without the schedule check and without a message box: the
  // key of what kept it from starting, or null (started, already
  // recording, or nothing to record in this window).
  const char* ToolbarStartRecord();
  // What the operator reads of a key ToolbarStartRecord gave, as a line of
  // the grid's box: the window's title and the key's text, with the
  // system's reason when the session could make no file; a folder that
  // takes no file names instead the folder and the system's reason, so the
  // windows recording into one folder give the same line (a recording
  // that waits for its folder says so).
  QString RecordProblemLine(const char* problem) const;
  // Writes the log line of a file that could not be made: its folder and
  // the reason, or the window's title and the system's reason; other
  // problems write none.
  void LogRecordProblem(const char* problem);
  void StopRecord();          // command 851
  void OnSnapshot();          // command 852
  void SoundOn();
  void SoundOff();
  void BrightnessUp();
  void BrightnessDown();
  void ContrastUp();
  void ContrastDown();
  void Ptz(int command, int value, int preset_action);

  // The channel's stream is lost and being restarted: the last picture is
  // dimmed under `text` until the stream runs again (or the window empties).
  void SetStreamLost(bool lost, const QString& text = QString());
  bool ShowsStreamLost() const;
  QString StreamLostText() const;

  // ---- state read by the main window -----------------------------------
  int GetChannel() const;  // the channel number while a session is held, else -1
  std::string GetDeviceAddress() const;
  bool IsRecording() const;  // manual recording of the window's channel
  // A recording file of the channel is open (the title shows "R" then).
  bool WritesRecordFile() const;
  // The window has shown a picture of its channel.
  bool HasPicture() const;
  // Sets the title's "R" from WritesRecordFile().
  void RefreshRecordTitle();
  // How the record folder's check makes its file (empty: an unnamed file).
  void SetFolderFileMaker(palomer::recording_files::FolderFileMaker maker) { folder_file_maker_ = std::move(maker); }

  // The channel the window is assigned (-1 none). A window may hold it
  // without showing it yet: its device has not been connected, or could not be.
  int ChannelKey() const { return channel_key_; }
  void SetChannelKey(int key);
  QString Title() const { return title_; }
  // Sets the title and its saved copy and repaints.
  void SetCaption(const QString& text);
  QString SavedCaption() const { return saved_caption_; }
  QString InitialTitle() const;
  SessionKind Kind() const { return kind_; }
  bool IsActive() const { return active_; }
  int ChannelNumber() const { return channel_; }
  // The held session (null when none).
  palomer::DeviceSession* Session() const { return session_; }
  int Brightness() const { return brightness_; }
  int Contrast() const { return contrast_; }
  bool IsSelected() const;
  // The per-channel preview bytes last taken from the device.
  const std::array<std::uint8_t, 16>& PreviewBytes() const { return preview_bytes_; }

  CVideoStatic* Surface() const { return surface_; }
  palomer::VideoSurfaceSink* Sink() const { return sink_.get(); }

  // ---- context menu ----------------------------------------------------
  palomer::VideoMenuFacts MenuFacts() const;
  // The menu as it would open now (texts and enabled items set).
  std::unique_ptr<QMenu> BuildContextMenu();
  // Runs one command of the menu.
  void OnCommand(int command);

  // ---- mouse (also reached from a drag that began on another window) ---
  void OnLButtonDown();
  void OnLButtonUp();
  void OnLButtonDblClk();
  void OnRButtonDown(const QPoint& global_point);

 signals:
  // The window was given another channel, or emptied of the one it had.
  void assignmentChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QString Text(const char* key) const;
  void Message(const char* key);
  void Log(const char* event_key);
  void Select();
  void CloseShownChannel();
  void EmptyWindow();
  // Asks the DVR which channels its user may preview and sets the session's
  // gate from the answer (kAnswered). A query the device denied or that
  // failed grants nothing.
  palomer::RightsQueryEnd QueryPreviewRights(palomer::DeviceSession* session, const std::string& user);
  // A preview the device denied: the window says it is not permitted and
  // the notice list names the device.
  void RefusePreview();
  // `channel`, which could not be started for `reason` (the system's reason
  // and the limit of descriptors that ran out, or why the device's rights
  // could not be asked): a notice line and a log line name the device and
  // the channel with the reason.
  void TellLiveNotStarted(int channel, const std::string& reason);
  void UpdateRecordTitle(bool recording);
  const char* StartRecording(bool check_schedule);
  // Starts the channel's recording: null when it records, else the key of
  // why not (record_trouble_ and start_error_ tell more). A record folder
  // that cannot be written leaves the recording waiting for it.
  const char* BeginRecording();
  // The key's text; a file that could not be made adds its folder and the
  // reason on a line of their own, or the system's reason after it.
  QString RecordProblemText(const char* problem) const;
  // "<folder>: <reason>" of a folder's trouble, the system's reason of a
  // file the session could not make; empty when nothing more is known.
  std::string RecordProblemDetail(const char* problem) const;
  // Whether the line of `problem` names the folder (alike for every window
  // that records into it) rather than the window.
  bool NamesFolder(const char* problem) const;
  // The folder below the record folder where this channel's file would go.
  std::string ChannelRecordFolder(const std::string& root) const;
  // Whether the logged-in user holds one of `rights`; else "IDS_NOAUTH".
  bool Permitted(int rights);
  palomer::_ChnlInfo* ChannelEntry() const;
  palomer::_devInfo* DeviceEntry(const palomer::_ChnlInfo* channel) const;

  palomer::OperatorContext& context_;
  palomer::DeviceDirectory& directory_;
  palomer::LiveViewGrid& grid_;
  palomer::WindowLauncher& launcher_;
  const int index_;
  int channel_key_ = -1;
  QString title_;
  QString saved_caption_;
  SessionKind kind_ = kNoSession;
  palomer::DeviceSession* session_ = nullptr;
  bool active_ = false;
  int channel_ = kNoChannel;
  int brightness_ = 50;
  int contrast_ = 10;
  std::array<std::uint8_t, 16> preview_bytes_;
  bool preview_unknown_ = false;  // the last rights query failed
  palomer::RecordFolderTrouble record_trouble_;  // of the last recording that could not start
  int start_error_ = 0;  // the system's error number of the last file the session could not make
  palomer::recording_files::FolderFileMaker folder_file_maker_;
  palomer::LogRecorder log_;
  CVideoStatic* surface_;
  QLabel* lost_overlay_;  // over the surface while the stream is lost
  std::unique_ptr<palomer::VideoSurfaceSink> sink_;
};

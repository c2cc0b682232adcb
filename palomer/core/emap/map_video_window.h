// CVideo: the small live-video window of one channel mark of the electronic
// map. The display's marks open it (double-click or the mark's menu): it
// appears beside the mark, titled with the mark's NAME, connects to the
// mark's device with a session of its own (a map session, see
// DeviceConnector::OpenMapSession) and plays the mark's channel. Its right-button menu takes a BMP snapshot
// and starts or stops local AVI recording; a recording that cannot make its
// file says where and why, as the live-view windows do. The close button ends the
// channel, its recording and the session and hides the window; opening the
// mark again reuses the window and connects anew. A second open while the
// channel plays makes no new connection.
//
// The window is a top-level window of its own, owned by the mark's video
// record in the map index (deleting it ends everything it runs) and kept
// above the map it was opened from. Everything
// here runs on the window's thread; pictures reach the surface through the
// window's video sink.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "core/emap/emap_index.h"

class CVideoStatic;
class QMenu;

namespace palomer {
class DeviceDirectory;
class OperatorContext;
class VideoSurfaceSink;
class WindowLauncher;
class SessionConnector;
class DeviceSession;
struct RecordFolderTrouble;
}  // namespace palomer

class CVideo : public QWidget, public palomer::MapVideoWindow {
  Q_OBJECT

 public:
  enum Command { kCmdSnapshot = 32906, kCmdStartRecord = 32907, kCmdStopRecord = 32908 };
  enum Kind { kNoKind = -1, kDvr = 0, kCamera = 2 };
  static constexpr int kMenu = 243;
  static constexpr int kSurfaceId = 820;
  static constexpr int kNoChannel = 255;
  static constexpr int kPictureWidth = 330;
  static constexpr int kPictureHeight = 270;
  // The height of a menu bar, which the window's rectangle makes room for.
  static constexpr int kMenuBarHeight = 20;

  struct Hosts {
    palomer::OperatorContext& context;
    palomer::DeviceDirectory& directory;
    palomer::SessionConnector& sessions;
    palomer::WindowLauncher& launcher;
  };
  // The window of `mark` (not owned); `owner` is the display window it is
  // opened from (placement only). No picture is shown until Open.
  CVideo(const Hosts& hosts, palomer::_EmapChnlInfo* mark, QWidget* owner);
  ~CVideo() override;

  // The rectangle beside a mark at picture point (x, y): 330 wide and 270
  // plus a menu bar high, 260 right of and 102 below the point, moved back
  // inside a screen of `screen` size.
  static QRect Placement(std::uint16_t x, std::uint16_t y, QSize screen);

  // What the mark's live-video command does: places the window beside the
  // mark (once), connects and starts the mark's channel unless it plays,
  // and shows the window. A channel or device entry that no longer exists
  // gives an empty window; a device that cannot be connected gives a
  // notice line and no window.
  void Open();
  // Places the window and makes its picture: 0 without a mark, else 1.
  int ShowAtMark();
  // -1 without session or with a channel shown, -2 when the session could
  // not open the channel (the session is then released), 0 started.
  int StartChannel(std::unique_ptr<palomer::DeviceSession> session, int channel, int stream_choice,
                   const std::string& user, const std::string& password);
  // Ends recording, channel and session (the close button's work, without hiding).
  void CloseVideo();
  void HideVideo() override;
  void ShowVideo();
  void ShowMarkTitle() override;

  // The menu as it would open now; null when the window shows no menu.
  std::unique_ptr<QMenu> BuildContextMenu();
  void OnCommand(int command);
  void OnCaptureImage();
  void OnStartRecord();
  void OnStopRecord();

  // ---- state ------------------------------------------------------------
  bool IsOpen() const { return open_; }
  int Channel() const { return channel_; }
  Kind SessionKind() const { return kind_; }
  bool IsRecording() const;
  palomer::DeviceSession* Session() const { return session_.get(); }
  palomer::DeviceSession* PlayingSession() const override { return open_ ? session_.get() : nullptr; }
  void RefreshRecordTitle() override;
  // The file the channel records into; empty when it does not record.
  std::string RecordFilePath() const;
  CVideoStatic* Surface() const { return surface_; }
  palomer::VideoSurfaceSink* Sink() const { return sink_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString Text(const char* key) const;
  QString MarkName() const;
  void PlaceBesideMark();
  void StayAboveOwner();
  void SetRecordTitle(bool recording);
  void ReleaseSession();
  // The device's part of the snapshot and record folders.
  std::string FolderAddress() const;
  // Why the recording could not make its file: the folder and the reason
  // in a message box and in log.txt.
  void TellRecordTrouble(const palomer::RecordFolderTrouble& trouble);

  palomer::OperatorContext& context_;
  palomer::DeviceDirectory& directory_;
  palomer::SessionConnector& sessions_;
  palomer::WindowLauncher& launcher_;
  palomer::_EmapChnlInfo* mark_;
  QWidget* owner_;
  bool created_ = false;
  bool open_ = false;
  int channel_ = kNoChannel;
  Kind kind_ = kNoKind;
  bool recording_ = false;  // the camera window's recording mark
  std::unique_ptr<palomer::DeviceSession> session_;
  CVideoStatic* surface_;
  std::unique_ptr<palomer::VideoSurfaceSink> sink_;
};

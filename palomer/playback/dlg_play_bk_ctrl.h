// CDlgPlayBkCtrl: the control bar below the playback panes and the engine
// behind it. A recording is never played straight from the network: the
// device sends the recording's time span, every byte goes into a local file
// named like the recording, and the media library's file player plays that
// file while it grows. The bar carries play, pause, stop, faster, slower and
// next frame, the position slider (thumb: play position; marker: the part
// received), volume and sound, capture and electronic zoom, a status text,
// and the progress bar and title of the file download it also carries out.
//
// A pane's sound is asked of the file player once it has started the file,
// for the channels it reports the file to hold (the player hears the lowest
// of them); a sound it cannot open is said on the pane.
//
// Threads: device calls run on the window's device worker; the playback and
// download data arrive on the libraries' threads, the play status on the
// media library's; each only writes its pane's file or the download writer
// under their locks and posts to the window's thread. A download's file is
// finished on a thread of its own (DownloadWriter), which posts the
// download's result while the window lives; neither a stop nor the
// window's close waits for it. Everything else runs on the window's thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "playback/dlg_ezoom.h"
#include "playback/download_report.h"
#include "playback/download_writer.h"
#include "playback/playback_records.h"
#include "playback/playback_source.h"
#include "playback/window_calls.h"
#include "xj_viruzudo.h"

class CAngerBtn;
class CBitmapSlider;
class CDlgPlaybackOutput;
class CLabel;
class CProSliderCtrl;
class StyleButton;
class QTimer;

namespace palomer {
class OperatorContext;
namespace playback {
class DeviceWorker;
}
}  // namespace palomer

class CDlgPlayBkCtrl;

// One playback pane's state.
struct PlayPane final : palomer::playback::PlaybackDataTarget {
  int index = 0;
  CDlgPlayBkCtrl* owner = nullptr;
  QZ_MEDIA_WINDOW window = nullptr;

  // Set on the window's thread before the start and read by the callbacks.
  palomer::playback::RecordingRow row;
  std::uint32_t file_length = 0;
  int channel = 0;        // 0-based channel index
  int play_channel = 0;   // channel argument of the playing calls
  std::string local_path;

  // What the file player reported of the file (status thread): the file's
  // channel mask, the argument of the sound calls, and its start.
  std::atomic<int> file_channels{0};
  std::atomic<bool> player_started{false};

  // The data callback's side, under `lock`.
  std::mutex lock;
  std::FILE* file = nullptr;
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> device_ended{false};
  // The player waits at the end of what has arrived (status thread).
  std::atomic<bool> waiting_for_data{false};

  // Handles: written by the start on the worker, read on the window's thread.
  std::atomic<void*> playback{nullptr};
  std::atomic<void*> decoder{nullptr};
  std::atomic<bool> starting{false};
  std::atomic<int> generation{0};

  // Play state (window's thread), position and end (status thread too).
  int play_command = 0;  // 0 stopped, 1 playing, 2 paused, 3 faster, 4 slower, 5 next, 6 previous
  int rate = 0;
  bool paused = false;
  bool sound = false;       // the pane holds the window's sound
  bool sound_open = false;  // and the file player has opened it
  int volume = 0;
  std::atomic<int> position{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> recv_post_pending{false};
  std::atomic<bool> pos_post_pending{false};

  void OnPlaybackData(const char* data, int length) override;
  bool Active() const { return playback.load() != nullptr && decoder.load() != nullptr; }
};

class CDlgPlayBkCtrl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPanes = 4;
  static constexpr std::uint64_t kSpaceMargin = 0x1F400000;  // 500 MiB
  // Control numbers.
  enum : int {
    kIdPlay = 311, kIdPause = 295, kIdStop = 315, kIdFaster = 319, kIdSlower = 323, kIdNextFrame = 285,
    kIdSound = 292, kIdPosition = 327, kIdVolume = 336, kIdDownloadBar = 1414, kIdDownloadLabel = 1415,
    kIdDownloadTitle = 1427, kIdStatus = 494, kIdCapture = 1420, kIdZoom = 1425,
  };

  CDlgPlayBkCtrl(palomer::OperatorContext& context, palomer::playback::DeviceWorker& worker,
                 QWidget* parent = nullptr);
  ~CDlgPlayBkCtrl() override;

  void BindPanes(CDlgPlaybackOutput* panes);
  // The device the window selected (null: none); stops nothing by itself.
  void SetSource(palomer::playback::PlaybackSource* source) { source_ = source; }

  // Stops the four panes and a running download, and waits for the device
  // worker.
  void StopAll();
  void StopPane(int index);
  void StopCurrentPane();

  // The pane that plays a recording of this device name, or -1.
  int FindPlayingFile(const std::string& name) const;
  // Starts `row` of the day `search_date` in the current pane (the start
  // finishes on the worker; `done` is called on the window's thread).
  // False when it was refused at once.
  bool PlayRecording(const palomer::playback::RecordingRow& row, const palomer::playback::Date& search_date,
                     std::function<void(bool)> done);
  bool Starting() const;

  // Download of one recording. Its outcome arrives as downloadEnded, also
  // for a start that is refused (after this returns); false when it was
  // refused at once. A call while a download runs stops that one instead
  // (downloadStopped) and returns false. A stop returns at once: what
  // arrived gets the partial name once its file is finished.
  bool DownloadFile(const QString& title, const palomer::playback::RecordingRow& row);
  void StopDownload();
  bool Downloading() const { return static_cast<bool>(writer_); }

  // Controls, as the buttons call them.
  void OnPlay();
  void OnPause();
  void OnStop();
  void OnFaster();
  void OnSlower();
  void OnNextFrame();
  void OnSound(int state);
  int OnVolumeMoved();
  void OnSeek();
  // Writes a BMP of the current pane's picture; the path, or empty.
  QString OnCapture();
  void OnEZoom();
  void SelectPane(int index);
  // A zoom rectangle was drawn on a pane: the zoom window follows in 1 s.
  void OnZoomRect(int index);
  // Takes the zoom picture now (the timer's work).
  void RefreshZoom();

  int CurrentPane() const { return current_; }
  PlayPane& Pane(int index) { return panes_[static_cast<std::size_t>(index)]; }
  CProSliderCtrl* PositionSlider() const { return position_; }
  CBitmapSlider* DownloadBar() const { return download_bar_; }
  QString StatusText() const;
  QString DownloadTitle() const;
  CDlgEZoom* ZoomWindow() const { return zoom_.data(); }
  QTimer* ZoomTimer() const { return zoom_timer_; }
  CAngerBtn* SoundButton() const { return sound_button_; }

  // Library threads.
  void OnPaneData(PlayPane& pane, const char* data, int length);
  void OnPanePlayInfo(PlayPane& pane, int code, int value);

 signals:
  void downloadEnded(const palomer::playback::DownloadOutcome& outcome);
  void downloadStopped();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static void FilePlayInfoCallBack(void* user, const QZ_DVR_MEDIA_PLAY_INFO_S* info);
  QString Text(const char* key) const;
  void Message(const char* key);
  std::string DeviceFolder(const QString& root, const char* sub) const;
  // Free space on the download folder's drive for `size` bytes and the
  // margin; EnoughSpace says so when there is not.
  bool HasSpaceFor(std::uint32_t size) const;
  bool EnoughSpace(std::uint32_t size);
  void ApplyPlayCommand();
  // Sets the current pane's play command and applies it (nothing without a playback).
  void RunCommand(int command, bool leave_single_frame);
  void LeaveSingleFrame(PlayPane& pane);
  void UpdateStatusText();
  void MoveSoundTo(PlayPane& pane);
  void CloseOtherSound(const PlayPane& except);
  // Opens the pane's sound in its file player once that has started the
  // file (a sound it cannot open is said on the pane); closes it.
  void OpenPaneSound(PlayPane& pane);
  void ClosePaneSound(PlayPane& pane);
  void OnPlayerStarted(int index, int generation);
  void ShowSoundButton(bool on);
  void FinishStart(int index, int generation, bool ok);
  void PostRecvPos(PlayPane& pane);
  void PostPlayPos(PlayPane& pane);
  void OnDownloadDone(int seq, const palomer::playback::DownloadWriter::Result& result);
  // What a download of `row` into the file `file` came to, as far as the
  // row tells.
  palomer::playback::DownloadOutcome OutcomeOf(const palomer::playback::RecordingRow& row,
                                               const std::string& file) const;
  // Reports a download that did not start (after the caller returns).
  void RefuseDownload(palomer::playback::DownloadOutcome outcome, palomer::playback::StartFailure why);
  void LayoutControls();

  palomer::OperatorContext& context_;
  palomer::playback::DeviceWorker& worker_;
  palomer::playback::PlaybackSource* source_ = nullptr;
  std::array<PlayPane, kPanes> panes_;
  std::atomic<int> current_{0};  // read by the library threads
  CDlgPlaybackOutput* pane_area_ = nullptr;

  std::shared_ptr<palomer::playback::DownloadWriter> writer_;
  palomer::playback::WindowCalls done_calls_;  // the downloads' results
  palomer::playback::DownloadOutcome download_;  // the running download, as far as the row tells
  int download_seq_ = 0;
  std::atomic<bool> down_post_pending_{false};
  std::atomic<int> down_pos_{0};

  StyleButton* play_ = nullptr;
  StyleButton* pause_ = nullptr;
  StyleButton* stop_ = nullptr;
  StyleButton* faster_ = nullptr;
  StyleButton* slower_ = nullptr;
  StyleButton* next_ = nullptr;
  CAngerBtn* sound_button_ = nullptr;
  CAngerBtn* capture_ = nullptr;
  CAngerBtn* zoom_button_ = nullptr;
  CProSliderCtrl* position_ = nullptr;
  CBitmapSlider* volume_ = nullptr;
  CBitmapSlider* download_bar_ = nullptr;
  CLabel* download_label_ = nullptr;
  CLabel* download_title_ = nullptr;
  CLabel* status_ = nullptr;
  QTimer* zoom_timer_ = nullptr;
  int zoom_pane_ = 0;
  QPointer<CDlgEZoom> zoom_;
};

/*
 * Plays recordings in several panes by writing the device's bytes to a local file that a file
 * player reads meanwhile, and downloads one file at a time beside that. Starts run on the device
 * worker; data and player status arrive on library threads, which leave widget work to queued
 * calls on the GUI thread. StopPane raises the pane's generation, so a late result of an earlier
 * playback is recognised and dropped; downloads use the current writer and a sequence number
 * likewise. StopPane is also the one teardown, for failed starts as well as for the operator's
 * stop.
 */
#include "playback/dlg_play_bk_ctrl.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base_services/lang_texts.h"
#include "base_services/log_recorder.h"
#include "core/users/operator_context.h"
#include "devices/device_paths.h"
#include "playback/device_worker.h"
#include "playback/download_start_shortage.h"
#include "playback/dlg_ezoom.h"
#include "playback/dlg_playback_output.h"
#include "ui/anger_btn.h"
#include "ui/bitmap_slider.h"
#include "ui/label.h"
#include "ui/message_box.h"
#include "ui/pro_slider_ctrl.h"
#include "ui/style_button.h"

namespace pb = palomer::playback;

namespace {

constexpr QRgb kBackground = 0x1A2129;  // COLORREF 0x29211A
constexpr int kVolumeDefault = 0x3FFF;

bool MakeFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The answer comes from is_directory, since create_directories returns false for a folder that
  // already existed. The error_code overloads report failure without throwing.
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace

void PlayPane::OnPlaybackData(const char* data, int length) {
  if (owner) owner->OnPaneData(*this, data, length);
}

CDlgPlayBkCtrl::CDlgPlayBkCtrl(palomer::OperatorContext& context, pb::DeviceWorker& worker, QWidget* parent)
    : QWidget(parent), context_(context), worker_(worker), done_calls_(this) {
  // Index and owner are set once, before any session exists. The library later gets the address of
  // a pane as its user value, so panes must stay where they are.
  for (int i = 0; i < kPanes; ++i) {
    panes_[static_cast<std::size_t>(i)].index = i;
    panes_[static_cast<std::size_t>(i)].owner = this;
  }
  auto button = [this](StyleButton*& b, int id, int picture, int w) {
    b = new StyleButton(this);
    b->SetDlgCtrlID(id);
    b->LoadImage(picture, "PNG", 26, 33, 41);
    b->resize(w, 33);
  };
  button(play_, kIdPlay, 445, 32);
  button(pause_, kIdPause, 574, 32);
  button(stop_, kIdStop, 561, 32);
  button(slower_, kIdSlower, 556, 24);
  button(faster_, kIdFaster, 558, 24);
  button(next_, kIdNextFrame, 554, 24);
  connect(play_, &QAbstractButton::clicked, this, &CDlgPlayBkCtrl::OnPlay);
  connect(pause_, &QAbstractButton::clicked, this, &CDlgPlayBkCtrl::OnPause);
  connect(stop_, &QAbstractButton::clicked, this, &CDlgPlayBkCtrl::OnStop);
  connect(faster_, &QAbstractButton::clicked, this, &CDlgPlayBkCtrl::OnFaster);
  connect(slower_, &QAbstractButton::clicked, this, &CDlgPlayBkCtrl::OnSlower);
  connect(next_, &QAbstractButton::clicked, this, &CDlgPlayBkCtrl::OnNextFrame);

  capture_ = new CAngerBtn(this);
  capture_->SetDlgCtrlID(kIdCapture);
  capture_->SetNormalBitmap(240);
  capture_->SetHoverBitmap(241);
  capture_->SetToolTipText(Text("IDS_STRCAPTURE"));
  capture_->resize(35, 28);
  connect(capture_, &QAbstractButton::clicked, this, [this] { OnCapture(); });
  zoom_button_ = new CAngerBtn(this);
  zoom_button_->SetDlgCtrlID(kIdZoom);
  zoom_button_->SetNormalBitmap(242);
  zoom_button_->SetHoverBitmap(243);
  zoom_button_->SetToolTipText(Text("IDS_EZoom"));
  zoom_button_->resize(35, 28);
  connect(zoom_button_, &QAbstractButton::clicked, this, &CDlgPlayBkCtrl::OnEZoom);
  sound_button_ = new CAngerBtn(this);
  sound_button_->SetDlgCtrlID(kIdSound);
  sound_button_->SetToggleBitmaps(563, 565);
  sound_button_->resize(20, 20);
  connect(sound_button_, &CAngerBtn::toggleButtonState, this, &CDlgPlayBkCtrl::OnSound);

  position_ = new CProSliderCtrl(this);
  position_->SetDlgCtrlID(kIdPosition);
  // The slider shows two things on one scale of thousandths: setValue places the play position,
  // SetPos marks how much of the file has been received.
  position_->setRange(0, 1000);
  position_->SetDrawRange(0, 1000);
  position_->setValue(0);
  position_->SetPos(0);
  // Seeking happens when the handle is let go, not while it is dragged.
  connect(position_, &CProSliderCtrl::releasedCapture, this, &CDlgPlayBkCtrl::OnSeek);

  volume_ = new CBitmapSlider(this);
  volume_->SetDlgCtrlID(kIdVolume);
  volume_->SetRange(0, 0xFFFF);
  volume_->SetPos(kVolumeDefault);
  volume_->SetChannelBitmaps(297, 299);
  volume_->SetThumbBitmaps(262);
  volume_->ShowFocusRect(false, false);
  connect(volume_, &CBitmapSlider::moved, this, [this](int, int) { OnVolumeMoved(); });
  download_bar_ = new CBitmapSlider(this);
  download_bar_->SetDlgCtrlID(kIdDownloadBar);
  download_bar_->SetRange(0, 1000);
  download_bar_->SetPos(0);
  download_bar_->SetChannelBitmaps(297, 299);
  download_bar_->SetThumbBitmaps(262);
  download_bar_->ShowFocusRect(false, false);
  // This bar only shows progress, so it takes no input.
  download_bar_->Enable(false);

  auto label = [this](CLabel*& l, int id, const QString& text) {
    l = new CLabel(text, this);
    l->SetDlgCtrlID(id);
    l->SetBkColor(QColor(0x1A, 0x21, 0x29)).SetTextColor(QColor(0xBB, 0xBA, 0xB8)).SetFontName("Ms Shell Dlg");
  };
  label(download_label_, kIdDownloadLabel, Text("IDS_STRDOWNLOAD"));
  label(download_title_, kIdDownloadTitle, QString());
  label(status_, kIdStatus, QString());

  zoom_timer_ = new QTimer(this);
  // Each new zoom rectangle restarts this timer, so the picture is taken one second after the last
  // change.
  zoom_timer_->setSingleShot(true);
  zoom_timer_->setInterval(1000);
  connect(zoom_timer_, &QTimer::timeout, this, &CDlgPlayBkCtrl::RefreshZoom);
  setFocusPolicy(Qt::StrongFocus);
}

CDlgPlayBkCtrl::~CDlgPlayBkCtrl() {
  // A download's finish still under way reports to no one.
  done_calls_.Close();
  // Worker jobs refer to this object and its panes, so they must have run out while the members
  // still exist.
  StopAll();
  // The zoom window has no parent that would delete it. If the operator has already closed it, the
  // guarded pointer is null and the delete does nothing.
  delete zoom_.data();
}

QString CDlgPlayBkCtrl::Text(const char* key) const { return context_.GetLangText(key); }

void CDlgPlayBkCtrl::Message(const char* key) { palomer::ui::MessageBox(this, Text(key), Text("IDS_TIP")); }

// Takes the video window of each pane for the player, or null where there is none. A second call
// with the same panes would connect their signals twice.
void CDlgPlayBkCtrl::BindPanes(CDlgPlaybackOutput* panes) {
  pane_area_ = panes;
  for (int i = 0; i < kPanes; ++i)
    panes_[static_cast<std::size_t>(i)].window = panes && panes->Pane(i) ? panes->Pane(i)->VideoWindow() : nullptr;
  if (panes) {
    connect(panes, &CDlgPlaybackOutput::paneSelected, this, &CDlgPlayBkCtrl::SelectPane);
    connect(panes, &CDlgPlaybackOutput::zoomRect, this, &CDlgPlayBkCtrl::OnZoomRect);
  }
}

std::string CDlgPlayBkCtrl::DeviceFolder(const QString& root, const char* sub) const {
  // The result ends in a slash, so callers append the file name directly. An address that
  // SafePathComponent leaves as cam1 gives IP_cam1/Download/ below the root.
  return palomer::devices::WithTrailingSlash(root.toStdString()) + "IP_" +
         palomer::devices::SafePathComponent(source_ ? source_->Address() : std::string()) + "/" + sub + "/";
}

bool CDlgPlayBkCtrl::HasSpaceFor(std::uint32_t size) const {
  const std::string folder = context_.GetDownloadPath().toStdString();
  // The folder is created first so that the free space is asked for a path that exists.
  MakeFolder(folder);
  const std::uint64_t free = context_.Drives().FreeBytes(folder);
  // The sum is made in 64 bits, since a size near 4 GB plus the margin would wrap in 32.
  return free > static_cast<std::uint64_t>(size) + kSpaceMargin;
}

// Playback tells the operator about a lack of space in a box. Downloads call HasSpaceFor instead
// and put the reason into their outcome, so a queue can go on.
bool CDlgPlayBkCtrl::EnoughSpace(std::uint32_t size) {
  if (HasSpaceFor(size)) return true;
  Message("IDS_STR_NOSPACE");
  return false;
}

// ---- panes ---------------------------------------------------------------

int CDlgPlayBkCtrl::FindPlayingFile(const std::string& name) const {
  for (const PlayPane& p : panes_)
    if ((p.playback.load() || p.starting.load()) && p.row.name == name) return p.index;
  // A pane still starting counts as a match too, since its session handle is only set later on the
  // worker.
  return -1;
}

bool CDlgPlayBkCtrl::Starting() const {
  for (const PlayPane& p : panes_)
    if (p.starting.load()) return true;
  return false;
}

// True only means that the start was queued; whether it worked comes later through done. When
// false is returned, done is not called.
bool CDlgPlayBkCtrl::PlayRecording(const pb::RecordingRow& row, const pb::Date& search_date,
                                   std::function<void(bool)> done) {
  // One start at a time over all panes: while any pane is starting, a further request is turned
  // down.
  if (!source_ || Starting()) return false;
  // The old playback ends before the checks below, so a recording refused by them leaves the pane
  // empty.
  StopCurrentPane();
  PlayPane& pane = panes_[static_cast<std::size_t>(current_)];
  const int channel = pb::ChannelIndexOf(row);
  if (channel < 0) return false;
  if (!EnoughSpace(row.size)) return false;
  const auto local = pb::LocalNameOf(row);
  if (!local) {
    Message("IDS_MSGSAVEFAILED");
    return false;
  }
  // The local file: the recording's own name in the device's download
  // folder; a pane never takes a file another pane holds.
  const std::string folder = DeviceFolder(context_.GetDownloadPath(), "Download");
  if (!MakeFolder(folder)) return false;
  std::string path = folder + *local;
  for (int n = 2; n < 10; ++n) {
    bool taken = false;
    for (const PlayPane& other : panes_)
      if (&other != &pane && other.local_path == path) taken = true;
    if (!taken) break;
    // If another pane holds a.avi, this becomes 2_a.avi, and 3_a.avi if that is held too.
    path = folder + std::to_string(n) + "_" + *local;
  }
  if (path.size() > 255) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);  // the player reads what was written at once

  pane.row = row;
  pane.file_length = row.size;
  pane.channel = channel;
  pane.play_channel = source_->PlayChannel(row, channel);
  pane.local_path = path;
  pane.file_channels = 0;
  pane.player_started = false;
  pane.sound_open = false;
  {
    // Library threads read the file pointer in OnPaneData, so it changes only under the lock.
    std::lock_guard<std::mutex> guard(pane.lock);
    pane.file = file;
  }
  // All of this state is reset before the job is queued, because data and status can arrive as
  // soon as the worker has started the session.
  pane.received = 0;
  pane.device_ended = false;
  pane.waiting_for_data = false;
  pane.ended = false;
  pane.position = 0;
  pane.play_command = 0;
  pane.rate = 0;
  pane.paused = false;
  // Set here and cleared by the worker. While it is set, StopPane waits for the worker before it
  // takes anything down.
  pane.starting = true;

  pb::PlaybackRequest request;
  request.row = row;
  request.channel = channel;
  request.date = pb::DateFromName(row.name, search_date);
  const int index = pane.index;
  // Read after StopCurrentPane raised it, so this number stands for the playback now starting.
  const int generation = pane.generation.load();
  pb::PlaybackSource* source = source_;
  const int mode = source->MediaMode();
  const std::string name = row.name;
  const QZ_MEDIA_WINDOW window = pane.window;
  const int play_channel = pane.play_channel;
  // The player takes the length as an int: a file of 3,000,000,000 bytes is announced as
  // 2,147,483,647.
  const int length = row.size > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(row.size);
  // The pane is captured by reference, which holds because the destructor drains the worker before
  // the panes go. Everything else the job needs is a copy.
  const bool queued = worker_.Run([this, &pane, request, source, mode, name, window, play_channel, length, path, index,
                                   generation, done] {
    bool ok = false;
    void* session = source->StartPlayback(request, &pane);
    if (session) {
      // Session and decoder are stored as soon as they exist, so that StopPane can close them even
      // if a later step of the start fails.
      pane.playback = session;
      void* decoder = QZ_DVR_MEDIA_OpenFileDecoderRP3(path.c_str(), name.c_str(), mode);
      if (decoder) {
        pane.decoder = decoder;
        // The status is heard before the player can start: the file's
        // channels and its start come from the player's own thread as soon
        // as enough of the file has arrived.
        QZ_DVR_MEDIA_RegistFilePlayInfoCallBack(decoder, &pane, &CDlgPlayBkCtrl::FilePlayInfoCallBack);
        QZ_MEDIA_WINDOW w = window;
        int ch = play_channel;
        if (QZ_DVR_MEDIA_StartPlay(decoder, &w, 1, &ch, 1, mode) == 0) {
          // The player gets the full expected length while the file is still growing; OnPaneData
          // corrects it once the device has sent its last byte.
          QZ_DVR_MEDIA_SetFileLengthRP3(decoder, length, name.c_str(), mode);
          ok = true;
        }
      }
    }
    // Cleared before the result is posted, so a StopPane called from FinishStart does not wait for
    // the worker again.
    pane.starting = false;
    QMetaObject::invokeMethod(
        this,
        [this, index, generation, ok, done] {
          FinishStart(index, generation, ok);
          // A failed start, or one stopped in the meantime, has raised the generation, so done
          // hears true only for a playback that still stands.
          if (done) done(ok && panes_[static_cast<std::size_t>(index)].generation.load() == generation);
        },
        Qt::QueuedConnection);
  });
  if (!queued) {
    // Nothing will run on the worker, so the flag is cleared first and StopPane need not wait.
    // StopPane then closes and removes the file made above.
    pane.starting = false;
    StopPane(index);
    return false;
  }
  return true;
}

void CDlgPlayBkCtrl::FinishStart(int index, int generation, bool ok) {
  PlayPane& pane = panes_[static_cast<std::size_t>(index)];
  if (pane.generation.load() != generation) return;  // stopped meanwhile
  if (!ok) {
    // Undoes a start that got only part of the way, for example a session without a decoder.
    StopPane(index);
    return;
  }
  // Channels count from 0 in the code and from 1 in the log.
  const std::string event = palomer::FillFormat(Text("IDS_PLAYBACK").toStdString(), {static_cast<long long>(pane.channel + 1)});
  context_.Log().Write(event, Text("IDS_SYSTEM").toStdString(), context_.CurrentUser().USERNAME);
  // If another pane was selected while this one was starting, it stays silent until it is
  // selected.
  if (index == current_) MoveSoundTo(pane);
  pane.play_command = 1;
  pane.rate = 0;
  if (index == current_) UpdateStatusText();
}

void CDlgPlayBkCtrl::CloseOtherSound(const PlayPane& except) {
  for (PlayPane& p : panes_) {
    if (&p == &except || !p.decoder.load() || !p.sound) continue;
    ClosePaneSound(p);
    // One is enough: sound is switched on only in MoveSoundTo, which calls this first, so at most
    // one other pane can hold it.
    break;
  }
}

void CDlgPlayBkCtrl::MoveSoundTo(PlayPane& pane) {
  void* decoder = pane.decoder.load();
  if (!decoder) return;
  CloseOtherSound(pane);
  pane.volume = volume_->GetPos();
  // This flag says that the pane should be heard; sound_open says that the player has really
  // opened it. They differ until the player has started the file.
  pane.sound = true;
  ShowSoundButton(true);
  if (pane.sound_open)
    QZ_DVR_MEDIA_SetVolume(decoder, pane.file_channels.load(), pane.volume);
  else
    OpenPaneSound(pane);
}

// Called both when a pane is given the sound and when its player reports its start. Whichever
// comes last finds all conditions met and opens it, while the earlier call returns without effect.
void CDlgPlayBkCtrl::OpenPaneSound(PlayPane& pane) {
  void* decoder = pane.decoder.load();
  // Before the player has started the file it has no channel to open; the
  // start opens the sound the pane holds by then.
  if (!pane.sound || pane.sound_open || !decoder || !pane.player_started.load()) return;
  // The file player hears the lowest channel of the mask it is given: the
  // file's own channels are the one it plays, whatever the recording's
  // channel on the device.
  const int channels = pane.file_channels.load();
  const int status = QZ_DVR_MEDIA_OpenSound(decoder, channels);
  // Models outside the audio service answer "not served" for a sound they
  // opened.
  if (status == QZ_MEDIA_OK || status == QZ_MEDIA_E_NOT_SERVED || status == QZ_MEDIA_E_ALREADY_RUNNING) {
    pane.sound_open = true;
    QZ_DVR_MEDIA_SetVolume(decoder, channels, pane.volume);
    if (pane_area_ && pane_area_->Pane(pane.index)) pane_area_->Pane(pane.index)->SetNotice(QString());
    return;
  }
  // A refused sound is given up, so it is not tried again by itself. The notice goes to the pane
  // concerned, but the shared button changes only if that pane is the current one.
  pane.sound = false;
  if (pane_area_ && pane_area_->Pane(pane.index)) pane_area_->Pane(pane.index)->SetNotice(Text("IDS_PB_NOSOUND"));
  if (pane.index == current_) ShowSoundButton(false);
}

// Needs the decoder handle, so StopPane calls it before taking that handle away. The mask has to
// be the one the sound was opened with.
void CDlgPlayBkCtrl::ClosePaneSound(PlayPane& pane) {
  void* decoder = pane.decoder.load();
  if (decoder && pane.sound_open) QZ_DVR_MEDIA_CloseSound(decoder, pane.file_channels.load());
  pane.sound_open = false;
  pane.sound = false;
}

void CDlgPlayBkCtrl::OnPlayerStarted(int index, int generation) {
  PlayPane& pane = panes_[static_cast<std::size_t>(index)];
  if (pane.generation.load() != generation) return;  // stopped meanwhile
  // By now the file's channels can be known, so a sound wanted earlier can be opened.
  OpenPaneSound(pane);
}

void CDlgPlayBkCtrl::ShowSoundButton(bool on) { sound_button_->SetToggleState(on ? 1 : 0); }

void CDlgPlayBkCtrl::StopPane(int index) {
  if (index < 0 || index >= kPanes) return;
  PlayPane& pane = panes_[static_cast<std::size_t>(index)];
  // A start still on the worker finishes first; what it made is stopped here.
  if (pane.starting.load()) worker_.Drain();
  // Raised after the wait, so that a result posted by the start just finished is already out of
  // date when the GUI thread gets to it.
  ++pane.generation;
  // The exchange takes the handle out in one step. The device is stopped before the file is
  // closed.
  if (void* session = pane.playback.exchange(nullptr); session && source_) source_->StopPlayback(session);
  ClosePaneSound(pane);
  // The player is closed before the file is removed, as it reads from that file.
  if (void* decoder = pane.decoder.exchange(nullptr)) {
    QZ_DVR_MEDIA_StopPlay(decoder, pane.play_channel);
    QZ_DVR_MEDIA_CloseDecoder(decoder);
    if (pane_area_ && pane_area_->Pane(index)) pane_area_->Pane(index)->ResetPicture();
  }
  if (pane_area_ && pane_area_->Pane(index)) pane_area_->Pane(index)->SetNotice(QString());
  pane.player_started = false;
  std::FILE* file = nullptr;
  {
    // The lock waits for a write in progress. Data that arrives afterwards finds a null file and
    // is dropped, so the close below can run outside the lock.
    std::lock_guard<std::mutex> guard(pane.lock);
    file = pane.file;
    pane.file = nullptr;
  }
  if (file) {
    std::fclose(file);
    std::error_code ec;
    // The file only feeds the player and goes with the playback. A failure to remove it is
    // ignored.
    std::filesystem::remove(pane.local_path, ec);
  }
  // An empty path frees the name for other panes, and the cleared row no longer answers to
  // FindPlayingFile.
  pane.local_path.clear();
  pane.row = {};
  pane.play_command = 0;
  pane.rate = 0;
  pane.paused = false;
  pane.position = 0;
  pane.ended = false;
}

void CDlgPlayBkCtrl::StopCurrentPane() {
  StopPane(current_);
  // The zoom window shows a still of the current pane, so it goes when that pane stops.
  if (zoom_) {
    delete zoom_.data();
    zoom_.clear();
  }
}

void CDlgPlayBkCtrl::StopAll() {
  // The first drain lets pending starts finish, so the loop finds what they opened. StopDownload
  // then queues one more job, which the last drain waits for.
  worker_.Drain();
  for (int i = 0; i < kPanes; ++i) StopPane(i);
  StopDownload();
  worker_.Drain();
}

// ---- library threads -------------------------------------------------------

void CDlgPlayBkCtrl::OnPaneData(PlayPane& pane, const char* data, int length) {
  // A negative length is the end marker, not data.
  if (length < 0) {
    // The device has sent everything: a player already waiting at the end
    // of what arrived has ended (the player may have reported its wait
    // before this marker came).
    pane.device_ended = true;
    if (pane.waiting_for_data.load()) pane.ended = true;
    // The player is told the length that arrived, so that it plays to the
    // end of it and reports the end instead of waiting for more.
    const int generation = pane.generation.load();
    // The decoder and the row are changed on the GUI thread, so the length is set there too, and
    // only if the same playback still runs.
    QMetaObject::invokeMethod(
        this,
        [this, &pane, generation] {
          void* decoder = pane.decoder.load();
          if (pane.generation.load() != generation || !decoder || !source_) return;
          const std::uint64_t got = pane.received.load();
          QZ_DVR_MEDIA_SetFileLengthRP3(decoder, static_cast<int>(std::min<std::uint64_t>(got, INT_MAX)),
                                        pane.row.name.c_str(), source_->MediaMode());
        },
        Qt::QueuedConnection);
    return;
  }
  if (length == 0 || !data) return;
  {
    // Write and count share the lock, so StopPane cannot close the file between them.
    std::lock_guard<std::mutex> guard(pane.lock);
    if (!pane.file) return;
    const std::size_t n = std::fwrite(data, 1, static_cast<std::size_t>(length), pane.file);
    // Adds what was really written, not what was offered: after a short write the seek limit still
    // matches the file.
    pane.received += n;
  }
  if (pane.index == current_) PostRecvPos(pane);
}

// The plain function the library calls; the user value is the pane that was registered with the
// decoder.
void CDlgPlayBkCtrl::FilePlayInfoCallBack(void* user, const QZ_DVR_MEDIA_PLAY_INFO_S* info) {
  auto* pane = static_cast<PlayPane*>(user);
  if (pane && info && pane->owner) pane->owner->OnPanePlayInfo(*pane, info->code, info->value);
}

// Runs on the player's thread. It therefore only sets flags and numbers that are read with load,
// and leaves everything that touches widgets to queued calls.
void CDlgPlayBkCtrl::OnPanePlayInfo(PlayPane& pane, int code, int value) {
  switch (code) {
    case QZ_DVR_MEDIA_PLAY_POS:
      pane.waiting_for_data = false;
      // The reported value is a place in the file: 250,000 in a file of 1,000,000 comes to 250 on
      // the slider.
      pane.position = pb::PerMille(static_cast<std::uint32_t>(value), pane.file_length);
      if (pane.index == current_) PostPlayPos(pane);
      break;
    case QZ_DVR_MEDIA_PLAY_END:
      pane.ended = true;
      break;
    case QZ_DVR_MEDIA_PLAY_CHANNELS:
      // Kept for the sound calls, which need the channels as the file has them.
      pane.file_channels = value;
      break;
    case QZ_DVR_MEDIA_PLAY_START: {
      pane.player_started = true;
      const int index = pane.index, generation = pane.generation.load();
      // Opening the sound can change the button and the pane's notice, so it is passed to the GUI
      // thread with the generation it belongs to.
      QMetaObject::invokeMethod(
          this, [this, index, generation] { OnPlayerStarted(index, generation); }, Qt::QueuedConnection);
      break;
    }
    case QZ_DVR_MEDIA_PLAY_WAIT_DATA:
      pane.waiting_for_data = true;
      // Waiting after the device has sent everything means the end. OnPaneData covers the opposite
      // order, where the wait is reported before the end marker.
      if (pane.device_ended.load()) pane.ended = true;
      break;
    case QZ_DVR_MEDIA_PLAY_STALL:
      // Value 0 means that the player waits for data; another value clears the wait.
      pane.waiting_for_data = value == 0;
      if (value == 0 && pane.device_ended.load()) pane.ended = true;
      break;
    default:
      break;
  }
}

void CDlgPlayBkCtrl::PostRecvPos(PlayPane& pane) {
  // If a call is already queued, no second one is added, so a fast stream cannot fill the event
  // queue. The queued call reads the newest count when it runs.
  if (pane.recv_post_pending.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this, &pane] {
        // Cleared before the count is read, so data that arrives after the read can queue a fresh
        // call.
        pane.recv_post_pending = false;
        // Checked again here, because the pane may have been stopped or another one selected since
        // the call was queued.
        if (pane.index == current_ && pane.playback.load())
          position_->SetPos(pb::PerMille(pane.received.load(), pane.file_length));
      },
      Qt::QueuedConnection);
}

void CDlgPlayBkCtrl::PostPlayPos(PlayPane& pane) {
  if (pane.pos_post_pending.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this, &pane] {
        pane.pos_post_pending = false;
        // While the operator drags the handle, the player's reports do not move it.
        if (pane.index == current_ && pane.decoder.load() && !position_->IsDragging())
          position_->setValue(pane.position.load());
      },
      Qt::QueuedConnection);
}

// ---- play controls -----------------------------------------------------------

void CDlgPlayBkCtrl::ApplyPlayCommand() {
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  if (!p.Active()) return;
  void* d = p.decoder.load();
  // The command numbers used throughout this class: 0 stop, 1 normal speed, 2 pause or resume, 3
  // faster, 4 slower, 5 next frame, 6 previous frame.
  switch (p.play_command) {
    case 0:
      StopPane(current_);
      download_bar_->SetPos(0);
      UpdateStatusText();
      break;
    case 1:
      p.rate = 0;
      QZ_DVR_MEDIA_PCSetRate(d, 0);
      break;
    case 2:
      // The same command pauses and resumes. After a resume play_command becomes 1, so the status
      // line shows normal speed again.
      p.paused = !p.paused;
      QZ_DVR_MEDIA_PCPause(d, p.paused ? 1 : 0);
      p.rate = 0;
      QZ_DVR_MEDIA_PCSetRate(d, 0);
      p.play_command = p.paused ? 2 : 1;
      break;
    case 3:
      // Faster and slower move one counter between -4 and 4, where 0 is normal speed: after two
      // presses of faster, one of slower gives 1, not -1.
      p.rate = std::min(p.rate + 1, 4);
      QZ_DVR_MEDIA_PCSetRate(d, p.rate);
      break;
    case 4:
      p.rate = std::max(p.rate - 1, -4);
      QZ_DVR_MEDIA_PCSetRate(d, p.rate);
      break;
    case 5:
      QZ_DVR_MEDIA_PCNextFrame(d);
      break;
    case 6:
      QZ_DVR_MEDIA_PCPrevFrame(d);
      break;
    default:
      break;
  }
}

void CDlgPlayBkCtrl::LeaveSingleFrame(PlayPane& p) {
  if (p.play_command != 5 && p.play_command != 6) return;
  // Marks the pane as paused so that the toggle in command 2 resumes it: the player runs again at
  // rate 0 and play_command ends as 1.
  p.paused = true;
  p.play_command = 2;
  ApplyPlayCommand();
}

void CDlgPlayBkCtrl::OnPlay() {
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  if (!p.Active()) return;
  // After a pause, play only resumes; the toggle in command 2 does the work and sets play_command
  // itself.
  if (p.play_command == 2) {
    if (p.paused) {
      ApplyPlayCommand();
      UpdateStatusText();
    }
    return;
  }
  // Play after the end of the file begins again from its start.
  if (p.ended.load()) {
    QZ_DVR_MEDIA_PCSetPos(p.decoder.load(), 0, nullptr, 0, 0);
    p.position = 0;
    position_->setValue(0);
    position_->update();
    p.ended = false;
  }
  LeaveSingleFrame(p);
  p.play_command = 1;
  ApplyPlayCommand();
  UpdateStatusText();
}

// Faster and slower first leave single frame mode, which also sets the rate to 0, so the first
// press of faster after a frame step gives rate 1.
void CDlgPlayBkCtrl::RunCommand(int command, bool leave_single_frame) {
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  if (!p.Active()) return;
  if (leave_single_frame) LeaveSingleFrame(p);
  p.play_command = command;
  ApplyPlayCommand();
  UpdateStatusText();
}

void CDlgPlayBkCtrl::OnPause() { RunCommand(2, false); }
void CDlgPlayBkCtrl::OnStop() { RunCommand(0, false); }
void CDlgPlayBkCtrl::OnFaster() { RunCommand(3, true); }
void CDlgPlayBkCtrl::OnSlower() { RunCommand(4, true); }
void CDlgPlayBkCtrl::OnNextFrame() { RunCommand(5, false); }

void CDlgPlayBkCtrl::UpdateStatusText() {
  const PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  // After a stop the decoder is gone, so the text empties here before any command is looked at.
  if (!p.decoder.load()) {
    status_->SetText(QString());
    return;
  }
  switch (p.play_command) {
    // Can be seen while a start is under way: the decoder exists, but FinishStart has not yet set
    // command 1.
    case 0:
      status_->SetText(QString());
      position_->setValue(0);
      position_->SetPos(0);
      break;
    case 1:
      status_->SetText("1x");
      break;
    case 2:
      status_->SetText(Text("IDS_BTNPAUSE"));
      break;
    case 3:
    case 4:
      status_->SetText(QString::fromStdString(pb::RateText(p.rate)));
      break;
    case 5:
      status_->SetText(Text("IDS_BTNNEXTFRAME"));
      break;
    default:
      status_->SetText(QString());
      break;
  }
}

QString CDlgPlayBkCtrl::StatusText() const { return status_->text(); }
QString CDlgPlayBkCtrl::DownloadTitle() const { return download_title_->text(); }

void CDlgPlayBkCtrl::OnSeek() {
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  void* d = p.decoder.load();
  if (!d) return;
  const int limit = pb::PerMille(p.received.load(), p.file_length);
  // A seek cannot go past what has arrived: with 400,000 of 1,000,000 bytes received, a handle
  // dropped at 700 goes back to 400, which is byte 400,000.
  const int wanted = std::min(position_->value(), limit);
  if (p.file_length != 0) {
    const std::uint64_t at = pb::BytesAtPerMille(p.file_length, wanted);
    QZ_DVR_MEDIA_PCSetPos(d, static_cast<int>(std::min<std::uint64_t>(at, INT_MAX)), nullptr, 0, 0);
  }
  p.position = wanted;
  position_->setValue(wanted);
  position_->update();
  // Without this, the next press of play would jump to the start of the file instead of going on
  // from here.
  p.ended = false;
}

void CDlgPlayBkCtrl::SelectPane(int index) {
  if (index < 0 || index >= kPanes || index == current_) return;
  current_ = index;
  PlayPane& p = panes_[static_cast<std::size_t>(index)];
  // One slider serves all panes, so it is set again from the values the newly selected pane has
  // kept.
  position_->SetPos(p.playback.load() ? pb::PerMille(p.received.load(), p.file_length) : 0);
  position_->setValue(p.decoder.load() ? p.position.load() : 0);
  UpdateStatusText();
  // The sound follows the selection: MoveSoundTo closes it in the pane that held it before.
  if (p.decoder.load()) MoveSoundTo(p);
}

void CDlgPlayBkCtrl::OnSound(int state) {
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  void* d = p.decoder.load();
  if (!d || state < 0) return;
  if (state == 0) {
    ClosePaneSound(p);
    // The volume slider keeps its place, and MoveSoundTo reads the volume from it when the sound
    // is switched on again.
    p.volume = 0;
    return;
  }
  MoveSoundTo(p);
}

int CDlgPlayBkCtrl::OnVolumeMoved() {
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  void* d = p.decoder.load();
  // Without an open sound the slider still moves, but nothing reaches the player; MoveSoundTo
  // picks up the slider's place later.
  if (!d || !p.sound_open) return -1;
  p.volume = volume_->GetPos();
  QZ_DVR_MEDIA_SetVolume(d, p.file_channels.load(), p.volume);
  return 0;
}

// ---- capture and zoom ----------------------------------------------------------

namespace {

// The picture of a decoder's player, sized from the picture itself.
bool CapturePicture(void* decoder, int channel, int flip, std::vector<unsigned char>* pixels, unsigned* w,
                    unsigned* h) {
  // The size is not known beforehand, so the player is asked twice. The first call has room for
  // one pixel and fails for a larger picture, but it leaves the width and height behind.
  unsigned char probe[3];
  *w = *h = 0;
  if (QZ_DVR_MEDIA_CaptureVideoImageEx(decoder, channel, probe, sizeof probe, w, h, flip) == 0) {
    pixels->assign(probe, probe + sizeof probe);  // a one-pixel picture
    return *w == 1 && *h == 1;
  }
  // The limits bound the buffer to 8192 x 8192 x 3 = 201,326,592 bytes.
  if (*w == 0 || *h == 0 || *w > 8192 || *h > 8192) return false;
  // Three bytes a pixel: a 704 by 576 picture takes 1,216,512 bytes. The cast comes first so that
  // the whole product is computed as size_t.
  pixels->assign(static_cast<std::size_t>(*w) * *h * 3, 0);
  return QZ_DVR_MEDIA_CaptureVideoImageEx(decoder, channel, pixels->data(), pixels->size(), w, h, flip) == 0;
}

}  // namespace

// Returns the full path of the saved picture, or an empty string when there was nothing to capture
// or saving failed.
QString CDlgPlayBkCtrl::OnCapture() {
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  void* d = p.decoder.load();
  if (!d || p.ended.load()) return {};
  std::vector<unsigned char> pixels;
  unsigned w = 0, h = 0;
  if (!CapturePicture(d, p.play_channel, 1, &pixels, &w, &h)) {
    Message("IDS_MSGSAVEFAILED");
    return {};
  }
  char sub[32];
  // Channel 0 is stored under Capture/01, channel 11 under Capture/12.
  std::snprintf(sub, sizeof sub, "Capture/%02d", p.channel + 1);
  const std::string folder = DeviceFolder(context_.GetCapturePath(), sub);
  const std::tm now = palomer::devices::LocalTimeNow();
  const std::string path = folder + palomer::devices::SnapshotFileName(now);
  // The folder is made first; if that fails, the save is not tried.
  if (!MakeFolder(folder) ||
      QZ_DVR_MEDIA_Save2BMPFile(path.c_str(), pixels.data(), static_cast<int>(w), static_cast<int>(h)) != 0) {
    Message("IDS_MSGSAVEFAILED");
    return {};
  }
  const QString full = QString::fromStdString(path);
  palomer::ui::MessageBox(this, Text("IDS_STRSAVESUCCESS") + ":" + full, Text("IDS_TIP"));
  return full;
}

// Only switches the mode on. The panes then report a drawn rectangle through zoomRect, which leads
// to OnZoomRect and, after the delay, to RefreshZoom.
void CDlgPlayBkCtrl::OnEZoom() { pb::SetEZoomMode(true); }

void CDlgPlayBkCtrl::OnZoomRect(int index) {
  zoom_pane_ = index;
  zoom_timer_->start();
}

void CDlgPlayBkCtrl::RefreshZoom() {
  zoom_timer_->stop();
  PlayPane& p = panes_[static_cast<std::size_t>(current_)];
  void* d = p.decoder.load();
  if (!d || !pane_area_) return;
  if (!zoom_) {
    zoom_ = new CDlgEZoom(nullptr);
    // The window deletes itself when closed, which sets zoom_ to null, so the next refresh builds
    // a new one.
    zoom_->setAttribute(Qt::WA_DeleteOnClose);
    zoom_->setWindowTitle(Text("IDS_EZoom"));
  }
  std::vector<unsigned char> pixels;
  unsigned w = 0, h = 0;
  if (CapturePicture(d, p.play_channel, 0, &pixels, &w, &h)) {
    // The row length is given because QImage otherwise expects rows padded to 4 bytes: 5 pixels
    // take 15 bytes here, not 16.
    QImage picture(pixels.data(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w) * 3,
                   QImage::Format_BGR888);
    // The QImage above only refers to the local buffer, so a deep copy is needed for a picture
    // that outlives this method.
    zoom_->SetPicture(picture.copy());
  }
  CDlgVideo* pane = pane_area_->Pane(current_);
  // At least 1, so that a pane without any width does not lead to a division by zero.
  const float cw = static_cast<float>(std::max(1, pane->width()));
  const float ch = static_cast<float>(std::max(1, pane->height()));
  const QPoint a = pane->SelectionStart(), b = pane->SelectionEnd();
  // The rectangle may be drawn in any direction. From (300, 200) to (100, 50) in a pane of 400 by
  // 400 gives left 0.25, top 0.125, width 0.5 and height 0.375.
  const int left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
  const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
  zoom_->SetZoomRect(left / cw, top / ch, (right - left) / cw, (bottom - top) / ch);
  zoom_->setGeometry(QRect(QCursor::pos(), QSize(CDlgEZoom::kWidth, CDlgEZoom::kHeight)));
  zoom_->update();
  zoom_->show();
}

// ---- download ----------------------------------------------------------------

pb::DownloadOutcome CDlgPlayBkCtrl::OutcomeOf(const pb::RecordingRow& row, const std::string& file) const {
  pb::DownloadOutcome outcome;
  outcome.file = file;
  outcome.expected = row.size;
  outcome.span_seconds = row.end.Seconds() - row.start.Seconds();
  // From 23:50 to 00:10 is 600 - 85,800 = -85,200 seconds, and a day added makes 1,200.
  if (outcome.span_seconds < 0) outcome.span_seconds += 24 * 3600;  // over midnight
  return outcome;
}

// The signal is queued, not sent at once, so the caller has returned from DownloadFile before the
// file list handles the outcome and arms its next entry.
void CDlgPlayBkCtrl::RefuseDownload(pb::DownloadOutcome outcome, pb::StartFailure why) {
  outcome.kind = pb::DownloadOutcome::Kind::kNotStarted;
  outcome.failure = std::move(why);
  QMetaObject::invokeMethod(this, [this, outcome] { emit downloadEnded(outcome); }, Qt::QueuedConnection);
}

// True means that the local file is open and the start has been handed to the worker. A start the
// device refuses is reported later through downloadEnded.
bool CDlgPlayBkCtrl::DownloadFile(const QString& title, const pb::RecordingRow& row) {
  // A call during a running download stops that one and starts nothing. The downloadStopped signal
  // this sends also ends the file list's queue.
  if (writer_) {
    StopDownload();
    return false;
  }
  const auto local = pb::LocalNameOf(row);
  // A device name that names no local file is not shown either: the row's
  // times stand for it.
  pb::DownloadOutcome outcome = OutcomeOf(row, local ? pb::DownloadFileName(*local) : pb::TimeText(row));
  if (!source_) {
    RefuseDownload(outcome, {"IDS_DOWN_UNREACHABLE", {}});
    return false;
  }
  if (!local) {
    RefuseDownload(outcome, {"IDS_DOWN_BADNAME", {}});
    return false;
  }
  if (!HasSpaceFor(row.size)) {
    RefuseDownload(outcome, {"IDS_STR_NOSPACE", {}});
    return false;
  }
  const std::string folder = DeviceFolder(context_.GetDownloadPath(), "Download");
  const std::string target = folder + outcome.file;
  // Every attempt that gets this far has its own number, by which OnDownloadDone tells a late
  // result of an earlier file from the current one.
  const int seq = ++download_seq_;
  // The result comes from the file's finish, which may outlive the window.
  auto writer = std::make_shared<pb::DownloadWriter>(
      [this, seq, calls = done_calls_](const pb::DownloadWriter::Result& result) {
        calls.Post([this, seq, result] { OnDownloadDone(seq, result); });
      },
      [this](int per_mille) {
        down_pos_ = per_mille;
        // As with the playback position, at most one update waits in the event queue and it shows
        // the newest value.
        if (down_post_pending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
              down_post_pending_ = false;
              // Progress still queued after a stop must not move the bar that was just set back to
              // 0.
              if (writer_) download_bar_->SetPos(down_pos_.load());
            },
            Qt::QueuedConnection);
      });
  if (!MakeFolder(folder) || !writer->Open(target, pb::ChannelIndexOf(row), source_->WriterCode())) {
    // Read at once, before another call can overwrite it.
    const int error = errno;
    RefuseDownload(outcome, pb::WithDescriptorShortage({"IDS_DOWN_CANNOTCREATE", {}}, error));
    return false;
  }
  // From here on the download counts as running; a file that could not be opened never gets this
  // far.
  writer_ = writer;
  download_ = outcome;
  download_bar_->SetPos(0);
  download_title_->SetText(title);
  pb::PlaybackSource* source = source_;
  const std::string name = row.name;
  // The library gets only a bare pointer to the writer, so the job holds a shared reference as
  // well.
  worker_.Run([this, source, writer, name] {
    // A download that ended by itself still has its thread in the library:
    // it is reaped before the next starts.
    source->StopDownload();
    const int status = source->StartDownload(name, writer.get());
    if (status == 0) return;
    // errno belongs to the thread that made the call, so it is read on the worker and not in the
    // queued call below.
    const int error = errno;
    const pb::StartFailure why = pb::WithDescriptorShortage(source->DownloadStartFailure(status), error);
    QMetaObject::invokeMethod(
        this,
        [this, writer, why] {
          // If the download was stopped or replaced in the meantime, this failure is no longer
          // reported.
          if (writer_ != writer) return;
          writer_.reset();
          writer->Discard();
          download_title_->SetText(QString());
          download_bar_->SetPos(0);
          pb::DownloadOutcome outcome = download_;
          outcome.kind = pb::DownloadOutcome::Kind::kNotStarted;
          outcome.failure = why;
          emit downloadEnded(outcome);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CDlgPlayBkCtrl::OnDownloadDone(int seq, const pb::DownloadWriter::Result& result) {
  if (!writer_ || seq != download_seq_) return;  // stopped, or an earlier download
  std::shared_ptr<pb::DownloadWriter> writer = std::move(writer_);
  writer_.reset();
  download_title_->SetText(QString());
  pb::DownloadOutcome outcome = download_;
  outcome.received = result.received;
  // A total of 0 means that none was given; the size from the recording's row then stands.
  if (result.total != 0) outcome.expected = result.total;
  outcome.received_ms = result.written_ms;
  outcome.kept = result.path;
  switch (result.outcome) {
    case pb::DownloadWriter::Outcome::kComplete:
      outcome.kind = pb::DownloadOutcome::Kind::kComplete;
      download_bar_->SetPos(1000);
      break;
    case pb::DownloadWriter::Outcome::kPartial:
      // Ended before the whole file by what the library says ended it (a
      // stop by the operator forgot the writer before its end came): the
      // device, nothing arriving for the library's wait, or a stop here.
      switch (result.end.cause) {
        case pb::DownloadEnd::Cause::kDevice:
          outcome.kind = pb::DownloadOutcome::Kind::kCutShort;
          break;
        case pb::DownloadEnd::Cause::kSilence:
          outcome.kind = pb::DownloadOutcome::Kind::kSilent;
          outcome.wait_seconds = result.end.wait_seconds;
          break;
        case pb::DownloadEnd::Cause::kStopped:
          outcome.kind = pb::DownloadOutcome::Kind::kStopped;
          break;
      }
      break;
    default:
      outcome.kind = pb::DownloadOutcome::Kind::kWriteFailed;
      break;
  }
  // The library may still hold the writer as its callback's user value
  // until its download thread has ended: the worker reaps that thread first.
  pb::PlaybackSource* source = source_;
  // The job names the writer only to keep it alive until StopDownload has returned.
  worker_.Run([source, writer] {
    if (source) source->StopDownload();
  });
  // Sent last, when the clean-up job is already queued, so a next file started by a listener comes
  // after it on the worker.
  emit downloadEnded(outcome);
}

void CDlgPlayBkCtrl::StopDownload() {
  if (!writer_) return;
  std::shared_ptr<pb::DownloadWriter> writer = std::move(writer_);
  // writer_ is empty before the writer is stopped, so a result that the stop brings about is
  // ignored in OnDownloadDone.
  writer_.reset();
  writer->Stop();
  pb::PlaybackSource* source = source_;
  // Ending the library's download is left to the worker, so the GUI thread does not wait for it.
  // The captured writer lives until then.
  worker_.Run([source, writer] {
    if (source) source->StopDownload();
  });
  download_bar_->SetPos(0);
  download_title_->SetText(QString());
  emit downloadStopped();
}

// ---- layout ------------------------------------------------------------------

void CDlgPlayBkCtrl::LayoutControls() {
  const QRect r = rect();
  position_->setGeometry(r.left(), r.top(), r.width() + 4, 17);
  // QRect's bottom is one less than top plus height: a height of 60 gives bottom 59 and a button
  // row at y 25.
  const int y = r.bottom() - 34;
  int x = r.left();
  for (StyleButton* b : {play_, pause_, stop_}) {
    b->move(x, y);
    x += b->width() + 2;
  }
  for (StyleButton* b : {slower_, faster_, next_}) {
    b->move(x, y);
    x += b->width() + 2;
  }
  // The six buttons with their gaps take 3 x 34 + 3 x 26 = 180 pixels, so this one lands at x 184
  // and the zoom button at 221.
  capture_->move(x + 4, y + 3);
  zoom_button_->move(x + 4 + 37, y + 3);
  status_->setGeometry(x + 82, y + 8, 60, 18);
  sound_button_->move(r.left() + 420, r.bottom() - 35);
  // Volume and download bars take what is left to the right of x 448; below a width of 458 they
  // stay 10 pixels wide.
  const int vw = std::max(10, r.width() - 448);
  volume_->setGeometry(r.left() + 448, r.bottom() - 32, vw, 11);
  download_bar_->setGeometry(r.left() + 448, r.bottom() - 12, vw, 11);
  // Sized to its text first, because its width decides where it starts: it ends 3 pixels before
  // the bar, and the title stands to its left.
  download_label_->adjustSize();
  download_label_->move(r.left() + 448 - 3 - download_label_->width(), r.bottom() - 14);
  download_title_->setGeometry(download_label_->x() - 22 - 120, r.bottom() - 14, 120, 14);
}

void CDlgPlayBkCtrl::resizeEvent(QResizeEvent*) { LayoutControls(); }

void CDlgPlayBkCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(kBackground));
}

void CDlgPlayBkCtrl::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape are taken here so that they do not travel on to the parent window.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

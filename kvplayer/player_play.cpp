// The player window's play flow: opening, playing, pausing, speed steps,
// single frames, stop, mute, volume, seeking, the position display, the
// engine's state reports and snapshots.
#include <QLabel>
#include <cstring>

#include "test_probe/test_probe.h"
#include "player_dlg.h"
#include "player_texts.h"
#include "player_video_sink.h"
#include "skin_button.h"
#include "snapshot_dlg.h"
#include "ui/bitmap_slider.h"
#include "ui/message_box.h"

namespace {

const QString kInfo = QStringLiteral("Info");

// The extension is compared exactly: clip.h264 and clip.264 count as raw, clip.mp4 does not. A
// path without a dot is compared whole, so a file given just as h264 counts too.
bool IsRawExtension(const QString& path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? path : path.mid(dot + 1);
  return ext == QLatin1String("H264") || ext == QLatin1String("h264") || ext == QLatin1String("264");
}

}  // namespace

// Gives 0 as long as there is no handle, which is the case early in construction and after
// OnDestroy.
uint32_t CPlayerDlg::EngineState() const {
  uint32_t state = 0;
  if (handle_ && engine_.GetState) engine_.GetState(handle_, 0, &state);
  return state;
}

// For a raw stream the seconds field is read as a byte count and shown in KBytes: 2048000 gives
// 2000. Otherwise the three fields make a time such as 01:02:03, or 00:00:00 once CloseStream has
// zeroed the record.
void CPlayerDlg::SetTimeLabels() {
  QLabel* start = Label(kIdTimeStart);
  QLabel* end = Label(kIdTimeEnd);
  if (raw_stream_) {
    start->setText(QStringLiteral("KBytes: 0 "));
    end->setText(QString::number(static_cast<int32_t>(file_attr_.seconds) / 1024));
  } else {
    start->setText(QStringLiteral("00:00:00"));
    end->setText(QString::asprintf("%02d:%02d:%02d", static_cast<int32_t>(file_attr_.hours),
                                   static_cast<int32_t>(file_attr_.minutes),
                                   static_cast<int32_t>(file_attr_.seconds)));
  }
}

// raw is worked out up front but stored after OpenStream, since CloseCurrent clears raw_stream_.
// The labels come after both, because they need the flag and the file record that OpenStream
// reads.
void CPlayerDlg::OpenAndPlay(const QString& path) {
  const bool raw = IsRawExtension(path);
  CloseCurrent();
  // The record is read first so that fields not set below go back as the engine gave them.
  PLAYER_MEDIA_ATTR media{};
  if (engine_.GetMediaAttr) engine_.GetMediaAttr(handle_, 0, &media);
  // From this file's own name each time: the engine keeps the record for the
  // next open.
  media.words[0] = raw ? QZ_PLAYER_MEDIA_RAW_H264 : 0;
  media.words[1] = 1280;
  media.words[2] = 2048;
  media.words[3] = 5120000;
  media.words[4] = 30;
  if (engine_.SetMediaAttr) engine_.SetMediaAttr(handle_, 0, &media);
  OpenStream(path);
  raw_stream_ = raw;
  SetTimeLabels();
  update();
  Play();
}

// The engine gets its drawing window before the file is opened. A missing OpenFile call counts as
// kOpenFailed. A refusal returns before file_attr_, the slider and the title are touched.
int CPlayerDlg::OpenStream(const QString& path) {
  if (engine_.SetDrawWnd) engine_.SetDrawWnd(handle_, sink_->Window());
  const QByteArray name = path.toUtf8();
  const int r = engine_.OpenFile ? engine_.OpenFile(handle_, name.constData()) : kOpenFailed;
  if (r != 0) {
    if (r == kOpenFailed) {
      palomer::ui::MessageBox(this, QStringLiteral("Cann't Open File.\r\n"), kInfo);
      palomer::ui::MessageBox(this, QStringLiteral("Open file Failed.\r\n"), kInfo);
    } else if (r == kNotSupported) {
      palomer::ui::MessageBox(this, QStringLiteral("The stream not support.\r\n"), kInfo);
    } else {
      palomer::ui::MessageBox(this, QStringLiteral("Open file Failed.\r\n"), kInfo);
    }
    return r;
  }
  if (engine_.GetFileAttr) engine_.GetFileAttr(handle_, &file_attr_);
  seekable_ = file_attr_.seekable;
  Slider(kIdProgress)->Enable(true);
  Label(kIdTitle)->setText(path);
  return 0;
}

// After an accepted play call, this walks speed_step_ down to 0 with one Slow call per step: at 4X
// the step is 2, so two calls. Each pass lowers the step or zeroes it, so the loop ends; if a
// slow-down is refused, its code is returned.
int CPlayerDlg::Play() {
  int r = engine_.Play ? engine_.Play(handle_, 1) : -1;
  if (r != 0) return r;
  // Back to normal speed; a refused slow-down ends the walk at once.
  while (speed_step_ != 0) {
    r = engine_.Slow ? engine_.Slow(handle_) : -1;
    if (r != 0) {
      speed_step_ = 0;
      Label(kIdSpeed)->setText(QStringLiteral(" "));
      break;
    }
    --speed_step_;
    if (speed_step_ == 0) Label(kIdSpeed)->setText(QStringLiteral(" "));
  }
  Label(kIdSpeed)->update();
  return r;
}

int CPlayerDlg::Pause() { return engine_.Pause ? engine_.Pause(handle_) : -1; }

// The step moves after the engine has accepted the call. Here and in Slow it stays within 0 to 3,
// which keeps it a valid index into kLabels.
int CPlayerDlg::Fast() {
  const int r = engine_.Fast ? engine_.Fast(handle_) : -1;
  if (r != 0) {
    Label(kIdSpeed)->update();
    return r;
  }
  static const char* const kLabels[] = {"", "2X", "4X", "8X"};
  if (speed_step_ < 3) {
    ++speed_step_;
    Label(kIdSpeed)->setText(QString::fromLatin1(kLabels[speed_step_]));
  }
  return r;
}

int CPlayerDlg::Slow() {
  const int r = engine_.Slow ? engine_.Slow(handle_) : -1;
  if (r != 0) {
    Label(kIdSpeed)->update();
    return r;
  }
  static const char* const kLabels[] = {" ", "2X", "4X", "8X"};
  if (speed_step_ > 0) {
    --speed_step_;
    Label(kIdSpeed)->setText(QString::fromLatin1(kLabels[speed_step_]));
  }
  return r;
}

// Acts on the engine's own state rather than on a flag kept here. After a stop the file is closed,
// so playing again goes through OpenAndPlay with the remembered name; in a state not listed the
// button does nothing.
void CPlayerDlg::PlayOrPause() {
  switch (EngineState()) {
    case QZ_PLAYER_STATE_PAUSED:
    case QZ_PLAYER_STATE_SINGLE_FRAME:
      Button(kIdPlay)->SetToolTipText(kvplayer::GetUiText(QStringLiteral("IDS_TIP_PLAY")));
      Play();
      break;
    case QZ_PLAYER_STATE_PLAYING:
      Button(kIdPlay)->SetToolTipText(kvplayer::GetUiText(QStringLiteral("IDS_TIP_PAUSE")));
      Pause();
      break;
    case QZ_PLAYER_STATE_STOPPED:
      // Zeroed first so that Play has no speed steps to walk back on the newly opened file.
      speed_step_ = 0;
      Slider(kIdProgress)->Enable(true);
      OpenAndPlay(current_file_);
      break;
    default: break;
  }
}

void CPlayerDlg::StopCommand() {
  if (engine_.Stop) engine_.Stop(handle_);
  CloseStream();
  // Comes after the stop because LayoutFrame decides from the engine's state whether the logo
  // shows again.
  LayoutFrame(true);
  StopPosTimer();
  update();
}

// Playing, opened, paused and single frame need a stop before the close; stopped needs just the
// close; in other states neither call is made. Without a handle it returns at once.
void CPlayerDlg::CloseCurrent() {
  if (!handle_) return;
  uint32_t state = EngineState();
  if (state == QZ_PLAYER_STATE_PLAYING || state == QZ_PLAYER_STATE_OPENED) {
    if (engine_.Stop) engine_.Stop(handle_);
    CloseStream();
  } else if ((state = EngineState()) == QZ_PLAYER_STATE_PAUSED || state == QZ_PLAYER_STATE_SINGLE_FRAME) {
    if (engine_.Stop) engine_.Stop(handle_);
    CloseStream();
  } else if (EngineState() == QZ_PLAYER_STATE_STOPPED) {
    CloseStream();
  }
  raw_stream_ = false;
}

void CPlayerDlg::CloseStream() {
  if (engine_.CloseFile) engine_.CloseFile(handle_);
  Slider(kIdProgress)->Enable(false);
  // With this at 0, SeekTo does nothing until another file is open.
  seekable_ = 0;
  raw_stream_ = false;
  std::memset(&file_attr_, 0, sizeof file_attr_);
}

void CPlayerDlg::SingleStep() {
  const uint32_t state = EngineState();
  if (state != QZ_PLAYER_STATE_PAUSED && state != QZ_PLAYER_STATE_PLAYING && state != QZ_PLAYER_STATE_SINGLE_FRAME)
    return;
  if (engine_.OneByOne && engine_.OneByOne(handle_) == 0) Button(kIdPlay)->update();
}

void CPlayerDlg::Mute() {
  muted_ = muted_ ? 0 : 1;
  if (engine_.SetMute) engine_.SetMute(handle_, 0, muted_);
  if (muted_)
    Button(kIdMute)->SetSkin(235, 236, 237, 0, 0, 0, 0, 0, 0);
  else
    Button(kIdMute)->SetSkin(166, 174, 238, 0, 0, 0, 0, 0, 0);
}

// Holds UpdatePos off while the thumb is dragged, so the timer does not pull it from under the
// mouse. OnSliderMoved lifts this after the seek.
void CPlayerDlg::OnSliderMoving(int id, int) {
  if (id == kIdProgress) dragging_ = true;
}

void CPlayerDlg::OnSliderMoved(int id, int) {
  if (id == kIdVolume) {
    CBitmapSlider* slider = Slider(kIdVolume);
    const int p = slider->GetPos();
    slider->SetPos(p);
    // Percent to the engine's 0..65535 scale, rounded down: 50 gives 32767 and 100 gives 65535.
    // The product at 100 is 6553500, well inside 32 bits.
    const uint32_t v = static_cast<uint32_t>(p) * 65535 / 100;
    if (engine_.SetVolume) engine_.SetVolume(handle_, 0, v, v);
  } else if (id == kIdProgress) {
    CBitmapSlider* slider = Slider(kIdProgress);
    const int p = slider->GetPos();
    slider->SetPos(p);
    SeekTo(p);
    dragging_ = false;
  }
}

void CPlayerDlg::SeekTo(int position) {
  if (seekable_ && engine_.SetPlayPos) engine_.SetPlayPos(handle_, static_cast<uint32_t>(position));
}

void CPlayerDlg::StartPosTimer() {
  pos_timer_.stop();
  pos_timer_.start();
}

void CPlayerDlg::StopPosTimer() { pos_timer_.stop(); }

void CPlayerDlg::UpdatePos() {
  if (dragging_) return;
  uint32_t p = 0;
  if (!engine_.GetPlayPos || engine_.GetPlayPos(handle_, &p) != 0) return;
  // The bar moves once a hundredth of the file: a reading that finds it
  // where it is leaves it alone, rather than repainting it, the bottom bar
  // and the time label under it ten times a second.
  CBitmapSlider* bar = Slider(kIdProgress);
  if (bar->GetPos() != static_cast<int>(p)) bar->SetPos(static_cast<int>(p));
}

// The event and state are copied into the queued call. dlg is its context object, so Qt drops the
// call if the window is destroyed first.
int CPlayerDlg::PlayerStateCallback(uint32_t, uint32_t event, uint32_t state, void* user) {
  auto* dlg = static_cast<CPlayerDlg*>(user);
  if (!dlg) return 0;
  // The engine's thread: the reaction runs on the window's thread.
  QMetaObject::invokeMethod(dlg, [dlg, event, state] { dlg->OnPlayerState(event, state); }, Qt::QueuedConnection);
  return 0;
}

// True gives the look used while playing; the false pictures repeat the play row of kButtonSkins.
void CPlayerDlg::SetPlayLook(bool pause) {
  if (pause)
    Button(kIdPlay)->SetSkin(143, 144, 145, 0, 0, 0, 0, 0, 0);
  else
    Button(kIdPlay)->SetSkin(146, 148, 150, 0, 0, 0, 0, 0, 0);
}

void CPlayerDlg::OnPlayerState(uint32_t event, uint32_t state) {
  if (destroyed_) return;
  palomer::ReportEvent(QStringLiteral("state %1 %2").arg(event).arg(state));
  if (event == QZ_PLAYER_EVENT_STATE) {
    switch (state) {
      case QZ_PLAYER_STATE_PAUSED:
        StopPosTimer();
        [[fallthrough]];
      case QZ_PLAYER_STATE_NONE:
        SetPlayLook(false);
        Button(kIdPlay)->SetToolTipText(kvplayer::GetUiText(QStringLiteral("IDS_TIP_PLAY")));
        break;
      case QZ_PLAYER_STATE_PLAYING:
        StartPosTimer();
        SetPlayLook(true);
        Button(kIdPlay)->SetToolTipText(kvplayer::GetUiText(QStringLiteral("IDS_TIP_PAUSE")));
        break;
      case QZ_PLAYER_STATE_STOPPED:
        StopPosTimer();
        Slider(kIdProgress)->SetPos(0);
        // The window hears of a state after its own calls: a file stopped
        // and closed for the next one reports its stop with the next already
        // open. Only while the engine is still stopped does the slider go, so
        // the stop of a file no longer open leaves it to the one that is.
        if (EngineState() == QZ_PLAYER_STATE_STOPPED) Slider(kIdProgress)->Enable(false);
        SetPlayLook(false);
        Button(kIdPlay)->SetToolTipText(kvplayer::GetUiText(QStringLiteral("IDS_TIP_PLAY")));
        Label(kIdSpeed)->setText(QStringLiteral(" "));
        update();
        break;
      case QZ_PLAYER_STATE_SINGLE_FRAME:
        // The timer runs here too, so the bar follows the frames stepped through.
        StartPosTimer();
        SetPlayLook(false);
        break;
      default: break;
    }
  }
  if (QWidget* bar = Control(kIdBottomBar)) bar->update();
}

void CPlayerDlg::Snapshot() {
  CSnapshotDlg dlg(this);
  if (EngineState() != QZ_PLAYER_STATE_PLAYING) return;
  if (snapshot_.size() < kSnapshotBytes) snapshot_.assign(kSnapshotBytes, 0);
  // Carries the buffer's capacity in and the picture's length out; the min below keeps that length
  // within the buffer.
  uint32_t size = kSnapshotBytes;
  if (!engine_.SnapBMP || engine_.SnapBMP(handle_, snapshot_.data(), &size) != 0) return;
  if (dlg.SetImage(snapshot_.data(), static_cast<int>(std::min(size, kSnapshotBytes))) == 0) dlg.exec();
}

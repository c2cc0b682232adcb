#include "core/emap/map_video_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <vector>

#include "base_services/log_recorder.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_names.h"
#include "core/device_tree/device_records.h"
#include "core/device_tree/entry_sessions.h"
#include "core/device_tree/session_connector.h"
#include "core/live_view/record_folder_trouble.h"
#include "core/live_view/video_surface_sink.h"
#include "core/live_view/window_launcher.h"
#include "core/users/operator_context.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "devices/device_session.h"
#include "devices/snapshot.h"
#include "ui/menu_resources.h"
#include "ui/message_box.h"
#include "ui/video_static.h"

namespace {

QSize ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(1024, 768);
}

}  // namespace

CVideo::CVideo(const Hosts& hosts, palomer::_EmapChnlInfo* mark, QWidget* owner)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      context_(hosts.context),
      directory_(hosts.directory),
      sessions_(hosts.sessions),
      launcher_(hosts.launcher),
      mark_(mark),
      owner_(owner),
      surface_(new CVideoStatic(this)) {
  surface_->SetDlgCtrlID(kSurfaceId);
  surface_->setGeometry(0, 0, kPictureWidth, kPictureHeight);
  // Clicks on the picture are clicks on the window.
  surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sink_ = std::make_unique<palomer::VideoSurfaceSink>(surface_);
  setFixedSize(kPictureWidth, kPictureHeight);
}

CVideo::~CVideo() {
  CloseVideo();
  // The sink goes first: after it no player presents to the surface.
  sink_.reset();
}

QString CVideo::Text(const char* key) const { return context_.GetLangText(key); }

QString CVideo::MarkName() const {
  return mark_ ? QString::fromUtf8(mark_->NAME, static_cast<int>(strnlen(mark_->NAME, sizeof(mark_->NAME))))
               : QString();
}

// ---- placing ----------------------------------------------------------------

QRect CVideo::Placement(std::uint16_t x, std::uint16_t y, QSize screen) {
  int left = x + 260;
  int top = y + 102;
  int right = x + 590;
  int bottom = y + 372 + kMenuBarHeight;
  if (right > screen.width()) {
    left -= right - screen.width();
    right = screen.width();
  }
  if (bottom > screen.height()) {
    top -= bottom - screen.height();
    bottom = screen.height();
  }
  // A screen smaller than the window: it starts at the screen's edge.
  left = std::max(left, 0);
  top = std::max(top, 0);
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void CVideo::PlaceBesideMark() {
  if (!mark_) return;
  move(Placement(mark_->X_POS, mark_->Y_POS, ScreenSize()).topLeft());
}

int CVideo::ShowAtMark() {
  if (!mark_) return 0;
  if (created_) return 1;
  PlaceBesideMark();
  setWindowTitle(MarkName());
  created_ = true;
  return 1;
}

void CVideo::showEvent(QShowEvent* event) {
  // Shown again beside its mark, wherever it was moved to.
  PlaceBesideMark();
  QWidget::showEvent(event);
}

void CVideo::ShowVideo() {
  if (!created_) return;
  StayAboveOwner();
  show();
  raise();
}

// A transient of the map it was opened from: the window manager keeps it
// above the map, so a click on the map does not bury it; the map does not
// own it (the mark's record does).
void CVideo::StayAboveOwner() {
  QWidget* map = owner_ ? owner_->window() : nullptr;
  if (!map) return;
  map->winId();
  winId();
  if (windowHandle() && map->windowHandle() && windowHandle()->transientParent() != map->windowHandle())
    windowHandle()->setTransientParent(map->windowHandle());
}

void CVideo::HideVideo() {
  if (created_) hide();
}

void CVideo::ShowMarkTitle() { setWindowTitle(MarkName()); }

// ---- opening ----------------------------------------------------------------

void CVideo::Open() {
  if (!mark_) return;
  ShowAtMark();
  palomer::_ChnlInfo* channel = directory_.FindChannelByKey(mark_->CHNL_KEY);
  palomer::_devInfo* device = channel ? directory_.FindDeviceOfChannel(channel) : nullptr;
  // A channel that plays already keeps its session.
  if (channel && device && !open_) {
    palomer::devices::DeviceConnector& connector = sessions_.Connector();
    const palomer::devices::SessionTarget target = palomer::SessionTargetOf(*device);
    if (device->kind == palomer::kDeviceKindDvr || device->kind == palomer::kDeviceKindCamera) {
      palomer::devices::ConnectOutcome failure;
      std::unique_ptr<palomer::DeviceSession> session = connector.OpenMapSession(target, &failure);
      if (!session) {
        // The notice names the device and why.
        launcher_.ShowNotice(QString::fromStdString(connector.ConnectFailedNotice(target, failure)));
        return;
      }
      StartChannel(std::move(session), channel->channel, channel->stream, device->user, device->password);
    }
  }
  ShowVideo();
}

int CVideo::StartChannel(std::unique_ptr<palomer::DeviceSession> session, int channel, int stream_choice,
                         const std::string& user, const std::string& password) {
  if (!session || channel_ != kNoChannel) return -1;
  if (session->OpenChannel(sink_->Window(), channel, stream_choice, user, password) != 0) return -2;
  kind_ = session->Kind() == palomer::DeviceKind::kDvr ? kDvr : kCamera;
  session_ = std::move(session);
  channel_ = channel;
  open_ = true;
  return 0;
}

// ---- closing ------------------------------------------------------------------

void CVideo::ReleaseSession() {
  if (session_) session_->CloseChannel(channel_);
  // Deleting the session closes the device or ends the login.
  session_.reset();
  open_ = false;
  channel_ = kNoChannel;
  if (sink_) sink_->Reset();
}

void CVideo::CloseVideo() {
  if (!created_ && !session_) return;
  if (IsRecording()) OnStopRecord();
  ReleaseSession();
}

void CVideo::closeEvent(QCloseEvent* event) {
  CloseVideo();
  // Hidden, not destroyed: the next open reuses the window.
  event->accept();
}

// ---- menu ------------------------------------------------------------------------

std::unique_ptr<QMenu> CVideo::BuildContextMenu() {
  if (!(kind_ == kCamera || (kind_ == kDvr && session_))) return nullptr;
  std::unique_ptr<QMenu> menu =
      palomer::ui::RelabelledPopup(kMenu, 0,
                                   {{kCmdSnapshot, Text("IDS_BTN_CAPTURE")},
                                    {kCmdStartRecord, Text("IDS_MENU_VIDEO_LOCALRECORD")},
                                    {kCmdStopRecord, Text("IDS_MENU_VIDEO_LOCALRECORD_STOP")}},
                                   this);
  if (!menu) return nullptr;
  const QList<QAction*> items = menu->actions();
  const bool recording = IsRecording();
  for (int pos = 0; pos < items.size(); ++pos) {
    if (!open_)
      items[pos]->setEnabled(false);
    else if (pos == 1)
      items[pos]->setEnabled(!recording);
    else if (pos == 2)
      items[pos]->setEnabled(recording);
  }
  return menu;
}

void CVideo::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  std::unique_ptr<QMenu> menu = BuildContextMenu();
  if (!menu) return;
  QAction* chosen = menu->exec(event->globalPosition().toPoint());
  const int command = palomer::ui::MenuItemId(chosen);
  menu.reset();
  if (command > 0) OnCommand(command);
}

void CVideo::OnCommand(int command) {
  switch (command) {
    case kCmdSnapshot: OnCaptureImage(); break;
    case kCmdStartRecord: OnStartRecord(); break;
    case kCmdStopRecord: OnStopRecord(); break;
    default: break;
  }
}

// ---- snapshot and recording ------------------------------------------------------

std::string CVideo::FolderAddress() const {
  // The device's folder carries its port when another device shares its address.
  const palomer::_ChnlInfo* channel = mark_ ? directory_.FindChannelByKey(mark_->CHNL_KEY) : nullptr;
  const palomer::_devInfo* device = channel ? directory_.FindDeviceOfChannel(channel) : nullptr;
  if (device) return palomer::FolderAddressIn(directory_.Lists().devices, *device);
  return session_ ? session_->Identity().address : std::string();
}

void CVideo::OnCaptureImage() {
  if (!open_ || !session_) return;
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  const bool captured = session_->CaptureImage(channel_, &pixels, &width, &height, 1);
  if (!captured || pixels.size() < std::size_t{width} * height * 3) return;
  const std::string folder =
      palomer::devices::SnapshotFolder(context_.GetCapturePath().toStdString(), FolderAddress(), channel_);
  palomer::CreateDirectoryLevels(folder);
  const std::string path = folder + palomer::devices::SnapshotFileName(palomer::devices::LocalTimeNow());
  if (palomer::devices::WriteBmpFile(path, pixels.data(), width, height)) {
    palomer::ui::MessageBox(this,
                            Text("IDS_MSGSAVESUCCESS") + QStringLiteral("\r\n") + Text("IDS_STRSAVESUCCESS") +
                                QStringLiteral(": ") + QString::fromStdString(path),
                            QStringLiteral("Palomer"));
  } else {
    palomer::ui::MessageBox(this, Text("IDS_MSGSAVEFAILED"), QStringLiteral("Palomer"));
  }
}

bool CVideo::IsRecording() const {
  if (kind_ == kDvr) return session_ && session_->IsRecording(channel_);
  if (kind_ == kCamera) return recording_;
  return false;
}

std::string CVideo::RecordFilePath() const {
  return session_ ? session_->RecordFilePath(channel_) : std::string();
}

void CVideo::SetRecordTitle(bool recording) {
  setWindowTitle(recording ? MarkName() + QStringLiteral("   R") : MarkName());
  update();
}

void CVideo::RefreshRecordTitle() {
  // A recording that waits for room on its drive writes nothing: no "R".
  SetRecordTitle(IsRecording() && !(session_ && session_->IsRecordingPaused(channel_)));
}

void CVideo::TellRecordTrouble(const palomer::RecordFolderTrouble& trouble) {
  const QString text = Text("IDS_RECORD_CANNOT_CREATE");
  std::string where = trouble.folder;
  if (!trouble.reason.empty()) where += ": " + trouble.reason;
  palomer::ui::MessageBox(this, text + QLatin1Char('\n') + QString::fromStdString(where), QStringLiteral("Palomer"));
  context_.Log().Write(text.toStdString(), where, context_.CurrentUser().USERNAME);
}

void CVideo::OnStartRecord() {
  if (!open_ || !session_ || IsRecording()) return;
  // Without the right the window stays silent, or the camera's session
  // says so itself.
  const bool may_record = session_->Permits(palomer::SessionRight::kLocalRecord);
  const std::string root = context_.GetRecordPath().toStdString();
  // A drive below the recordings' floor, or a folder that takes no file,
  // gets no file at all.
  if (may_record) {
    if (const palomer::RecordFolderTrouble trouble = palomer::FindRecordFolderTrouble(root, context_.Drives()); trouble.found()) {
      TellRecordTrouble(trouble);
      return;
    }
  }
  if (!session_->StartRecord(channel_)) {
    // A session that may record but did not could not make the file: the
    // folder of the channel below the record folder may say why.
    if (!may_record) return;
    const std::string channel_folder =
        palomer::devices::RecordFolder(root, FolderAddress(), palomer::devices::LocalTimeNow(), channel_);
    palomer::RecordFolderTrouble trouble = palomer::FindRecordFolderTrouble(root, channel_folder, context_.Drives());
    if (!trouble.found()) trouble.folder = root;  // the reason stays unknown
    TellRecordTrouble(trouble);
    return;
  }
  // A camera window keeps its own mark of the recording it started.
  if (kind_ == kCamera) recording_ = true;
  SetRecordTitle(true);
}

void CVideo::OnStopRecord() {
  if (!open_ || !session_ || !IsRecording()) return;
  session_->StopRecord(channel_);
  recording_ = false;
  SetRecordTitle(false);
}

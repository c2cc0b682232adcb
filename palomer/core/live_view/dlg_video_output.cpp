#include "core/live_view/dlg_video_output.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>
#include <vector>

#include "XJ_VorEvi.h"
#include "core/device_tree/device_records.h"
#include "core/base/lang_texts.h"
#include "core/base/window_launcher.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_names.h"
#include "core/live_view/dlg_capture.h"
#include "core/live_view/live_view_grid.h"
#include "core/live_view/video_surface_sink.h"
#include "core/users/operator_context.h"
#include "core/users/user_store.h"
#include "core/device_tree/device_tree_base.h"
#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "devices/dvr_session.h"
#include "ui/menu_resources.h"
#include "ui/message_box.h"
#include "ui/video_static.h"

namespace {

const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);

// The title's font: "MS Shell Dlg" where it exists, a plain sans face else.
QFont TitleFont() {
  QFont f;
  f.setFamilies({QStringLiteral("MS Shell Dlg"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(13);
  f.setWeight(QFont::Normal);
  return f;
}

// Offsets in the device's preview-rights records.
constexpr std::size_t kUserListCopied = 72;     // bytes of the user list sent as the request
constexpr std::size_t kUserListEnable = 205;    // the gate's enable byte in the user list
constexpr std::size_t kReplyNameSize = 9;       // eight names of 9 bytes at the start of the reply
constexpr std::size_t kReplyNames = 8;
constexpr std::size_t kReplyFlag = 72;          // the gate's flag byte in the reply
constexpr std::size_t kReplyChannelBytes = 80;  // 16 bytes per name from here
static_assert(kReplyChannelBytes + 16 * kReplyNames <= sizeof(QZ_ZOPT_USER_LIST_S));
static_assert(kUserListEnable < sizeof(QZ_ZOPT_USER_LIST_S));

}  // namespace

CDlgVideoOutput::CDlgVideoOutput(const Hosts& hosts, int index, QWidget* parent)
    : QWidget(parent),
      context_(hosts.context),
      directory_(hosts.directory),
      grid_(hosts.grid),
      launcher_(hosts.launcher),
      index_(index),
      log_(hosts.context.DataFolder()),
      surface_(new CVideoStatic(this)),
      lost_overlay_(new QLabel(this)) {
  preview_bytes_.fill(1);
  // Half-transparent black over the last picture, white text on it.
  lost_overlay_->setObjectName(QStringLiteral("streamLost"));
  lost_overlay_->setAlignment(Qt::AlignCenter);
  lost_overlay_->setWordWrap(true);
  lost_overlay_->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 160); color: white;"));
  lost_overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
  lost_overlay_->hide();
  setAttribute(Qt::WA_OpaquePaintEvent);
  surface_->SetDlgCtrlID(kSurfaceId);
  // Clicks on the picture are clicks on the window.
  surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sink_ = std::make_unique<palomer::VideoSurfaceSink>(surface_);
  title_ = InitialTitle();
  saved_caption_ = title_;
}

CDlgVideoOutput::~CDlgVideoOutput() {
  // The sink goes first: after it no player presents to the surface.
  sink_.reset();
}

QString CDlgVideoOutput::Text(const char* key) const { return context_.GetLangText(key); }

QString CDlgVideoOutput::InitialTitle() const {
  return Text("IDS_STRVIDEO") + QStringLiteral("%1").arg(index_ + 1, 2, 10, QLatin1Char('0'));
}

void CDlgVideoOutput::Message(const char* key) {
  palomer::ui::MessageBox(this, Text(key), QStringLiteral("Palomer"));
}

void CDlgVideoOutput::Log(const char* event_key) {
  const std::string event =
      palomer::FillFormat(Text(event_key).toStdString(), {static_cast<long long>(channel_) + 1});
  // The device by name and address: two devices behind one address stay
  // apart. A channel that was just taken off the window is found by its
  // session.
  const palomer::_devInfo* device = DeviceEntry(ChannelEntry());
  for (std::size_t i = 0; !device && Session() && i < directory_.Lists().devices.size(); ++i) {
    const palomer::_devInfo* d = directory_.Lists().devices[i].get();
    if (d && d->session == Session()) device = d;
  }
  log_.Write(event, device ? palomer::DeviceNameAndAddress(*device) : GetDeviceAddress(),
             context_.CurrentUser().USERNAME);
}

void CDlgVideoOutput::SetCaption(const QString& text) {
  title_ = text;
  saved_caption_ = text;
  update();
}

bool CDlgVideoOutput::IsSelected() const { return grid_.CurrentWindow() == index_; }

// ---- drawing ----------------------------------------------------------------

void CDlgVideoOutput::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect all = rect();
  p.fillRect(all.adjusted(1, 1, -1, -1), Qt::black);
  const QColor colour = IsSelected() ? kGreen : kWhite;
  p.setPen(colour);
  p.setBrush(Qt::NoBrush);
  p.drawRect(all.adjusted(0, 0, -1, -1));
  if (title_.isEmpty()) return;
  p.setFont(TitleFont());
  p.setPen(colour);
  const QRect band(2, 2, std::max(0, width() - 4), kTitleBand - 2);
  p.drawText(band, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title_);
}

void CDlgVideoOutput::resizeEvent(QResizeEvent*) {
  surface_->setGeometry(1, kTitleBand, std::max(0, width() - 2), std::max(0, height() - kTitleBand - 1));
  lost_overlay_->setGeometry(surface_->geometry());
}

void CDlgVideoOutput::SetStreamLost(bool lost, const QString& text) {
  RefreshRecordTitle();
  if (lost) {
    lost_overlay_->setText(text);
    lost_overlay_->setGeometry(surface_->geometry());
    lost_overlay_->raise();
    lost_overlay_->show();
  } else {
    lost_overlay_->hide();
    lost_overlay_->clear();
  }
}

bool CDlgVideoOutput::ShowsStreamLost() const { return !lost_overlay_->isHidden(); }

QString CDlgVideoOutput::StreamLostText() const { return ShowsStreamLost() ? lost_overlay_->text() : QString(); }

// ---- binding ----------------------------------------------------------------

bool CDlgVideoOutput::QueryPreviewRights(CDevice* session, const std::string& user) {
  QZ_ZOPT_USER_LIST_S users{};
  QZ_ZOPT_USER_LIST_S request{};
  QZ_ZOPT_USER_LIST_S reply{};
  void* device = session->GetLoginHandle();
  // A failed query grants nothing: no channel of this window, and no byte of
  // an earlier or an empty reply is used. The session's gate keeps what the
  // last answer set for the channels other windows show.
  const auto refused = [this] {
    preview_bytes_.fill(0);
    preview_unknown_ = true;
    return false;
  };
  if (QZ_ZOPT_SYS_USERMNG_GetUserList(device, &users) != 0) return refused();
  std::memcpy(request.bytes, users.bytes, kUserListCopied);
  if (QZ_ZOPT_SYS_GetUserPrewPri(device, &request, &reply) != 0) return refused();
  // A reply that does not name the user keeps the bytes of the last answer;
  // after a failed query there is none, and the window starts afresh.
  if (preview_unknown_) preview_bytes_.fill(1);
  preview_unknown_ = false;
  for (std::size_t i = 0; i < kReplyNames; ++i) {
    const char* name = reinterpret_cast<const char*>(reply.bytes + i * kReplyNameSize);
    const std::size_t length = strnlen(name, kReplyNameSize);
    if (length == 0 || user != std::string(name, length)) continue;
    std::memcpy(preview_bytes_.data(), reply.bytes + kReplyChannelBytes + 16 * i, 16);
    break;
  }
  session->SetPreviewRights(users.bytes[kUserListEnable], reply.bytes[kReplyFlag], preview_bytes_.data());
  return true;
}

void CDlgVideoOutput::RefusePreview() {
  const palomer::_devInfo* device = DeviceEntry(ChannelEntry());
  const std::string name = device ? palomer::DeviceText(device->display).toStdString() : std::string();
  launcher_.ShowNotice(QString::fromStdString(palomer::devices::DeviceNotice(
      palomer::devices::LocalTimeNow(), Text("IDS_DEVICE").toStdString(), name,
      Text("IDS_MSGPERMISSIONDENIED").toStdString())));
  Message("IDS_MSGPERMISSIONDENIED");
}

int CDlgVideoOutput::StartChannel(CDevice* dvr, CDeviceIpcam* camera, int channel, int stream_choice,
                                  const std::string& user, const std::string& password) {
  if (!Permitted(palomer::kRightLiveView)) return -1;
  if (!dvr && !camera) return -1;
  // One channel per window: a channel still shown here goes first.
  if (active_) CloseShownChannel();
  const int channels = dvr ? dvr->GetChannelCount() : camera->GetChannelCount();
  if (channel < 0 || channel >= channels) return -2;
  int opened = 0;
  if (dvr) {
    if (!QueryPreviewRights(dvr, user)) {
      RefusePreview();
      return -2;
    }
    opened = dvr->OpenChannel(sink_->Window(), channel, stream_choice, user, password);
  } else {
    opened = camera->OpenChannel(sink_->Window(), channel, stream_choice, user, password);
  }
  if (opened != 0) return -2;
  kind_ = dvr ? kDvrSession : kCameraSession;
  dvr_ = dvr;
  camera_ = camera;
  active_ = true;
  channel_ = channel;
  update();
  return 0;
}

int CDlgVideoOutput::StartDvrChannel(CDevice* session, int channel, int stream_choice, const std::string& user,
                                     const std::string& password) {
  return StartChannel(session, nullptr, channel, stream_choice, user, password);
}

int CDlgVideoOutput::StartIpcChannel(CDeviceIpcam* session, int channel, int stream_choice, const std::string& user,
                                     const std::string& password) {
  return StartChannel(nullptr, session, channel, stream_choice, user, password);
}

void CDlgVideoOutput::CloseShownChannel() {
  if (kind_ == kDvrSession && dvr_) dvr_->CloseChannel(channel_);
  if (kind_ == kCameraSession && camera_) camera_->CloseChannel(channel_);
  if (kind_ != kNoSession) Log("IDS_DISCONNECT");
  // No picture of the closed channel is shown any more.
  sink_->Reset();
  SetStreamLost(false);
  dvr_ = nullptr;
  camera_ = nullptr;
  kind_ = kNoSession;
  active_ = false;
  channel_ = kNoChannel;
  update();
}

void CDlgVideoOutput::EmptyWindow() {
  channel_key_ = -1;
  title_ = InitialTitle();
  saved_caption_ = title_;
  CloseShownChannel();
}

void CDlgVideoOutput::ClearDvrWindow() { EmptyWindow(); }
void CDlgVideoOutput::ClearIpcWindow() { EmptyWindow(); }

palomer::_ChnlInfo* CDlgVideoOutput::ChannelEntry() const { return directory_.FindChannelByKey(channel_key_); }

palomer::_devInfo* CDlgVideoOutput::DeviceEntry(const palomer::_ChnlInfo* channel) const {
  return channel ? directory_.FindDeviceOfChannel(channel) : nullptr;
}

int CDlgVideoOutput::RemoveChannel(int channel_key) {
  palomer::_ChnlInfo* channel = directory_.FindChannelByKey(channel_key);
  palomer::_devInfo* device = DeviceEntry(channel);
  if (!channel || !device) return -1;
  if (device->session) {
    bool records = false;
    if (device->kind == palomer::kDeviceKindDvr) {
      if (auto* dvr = dynamic_cast<CDevice*>(device->session)) records = dvr->IsRecording(channel->channel);
    } else if (auto* camera = dynamic_cast<CDeviceIpcam*>(device->session)) {
      records = camera->IsRecording(channel->channel);
    }
    if (records) {
      Message("IDS_STOP_RECORDING");
      return 1;
    }
  }
  EmptyWindow();
  if (channel->window == this) channel->window = nullptr;
  directory_.ReloadDeviceTree();
  return 0;
}

// ---- recording ----------------------------------------------------------------

std::uint32_t CDlgVideoOutput::DvrCaps() const { return dvr_ ? dvr_->GetCapabilityWord() : 0; }

void CDlgVideoOutput::UpdateRecordTitle(bool recording) {
  const palomer::_ChnlInfo* channel = ChannelEntry();
  const QString name = channel ? QString::fromUtf8(channel->name, static_cast<int>(strnlen(channel->name, sizeof(channel->name))))
                               : saved_caption_;
  title_ = recording ? name + QStringLiteral("   R") : name;
  update();
}

bool CDlgVideoOutput::HasPicture() const { return sink_ && sink_->Delivered() > 0; }

bool CDlgVideoOutput::WritesRecordFile() const {
  if (kind_ == kDvrSession && dvr_) return !dvr_->RecordFilePath(channel_).empty();
  if (kind_ == kCameraSession && camera_) return !camera_->Stream(channel_).RecordFilePath().empty();
  return false;
}

void CDlgVideoOutput::RefreshRecordTitle() {
  if (kind_ == kNoSession) return;
  UpdateRecordTitle(WritesRecordFile());
}

const char* CDlgVideoOutput::StartRecording(bool check_schedule) {
  palomer::_ChnlInfo* channel = ChannelEntry();
  palomer::_devInfo* device = DeviceEntry(channel);
  if (!channel || !device || !device->session || kind_ == kNoSession) return nullptr;
  if (kind_ == kDvrSession && dvr_) {
    if (check_schedule && dvr_->IsScheduleRecording(channel_)) {
      Message("IDS_SCHEDULERECORDING");
      return nullptr;
    }
    if (!(DvrCaps() & palomer::kDvrCapLocalRecord)) return "IDS_MSGPERMISSIONDENIED";
  } else if (kind_ == kCameraSession && camera_) {
    if (!(camera_->GetRights() & CDeviceIpcam::kRightSnapshotRecord)) return "IDS_MSGPERMISSIONDENIED";
  } else {
    return nullptr;
  }
  // A channel that has shown no picture has nothing to record.
  if (!IsRecording() && !HasPicture()) return "IDS_RECORD_NO_PICTURE";
  if (!IsRecording()) {
    const bool started = kind_ == kDvrSession ? dvr_->StartRecord(channel_) : camera_->StartRecord(channel_, nullptr);
    if (!started) return "IDS_RECORD_CANNOT_CREATE";
    Log("IDS_RECORD");
  }
  // "R" only while a file is really written.
  UpdateRecordTitle(WritesRecordFile());
  return nullptr;
}

void CDlgVideoOutput::StartRecord() {
  if (const char* problem = StartRecording(true)) Message(problem);
}

const char* CDlgVideoOutput::ToolbarStartRecord() { return StartRecording(false); }

void CDlgVideoOutput::StopRecord() {
  if (kind_ == kDvrSession && dvr_) {
    if (!(DvrCaps() & palomer::kDvrCapLocalRecord) || !dvr_->IsRecording(channel_)) return;
    dvr_->StopRecord(channel_);
  } else if (kind_ == kCameraSession && camera_) {
    if (camera_->IsRecording(channel_)) camera_->StopRecord(channel_);
  } else {
    return;
  }
  grid_.UpdateRecordButton();
  UpdateRecordTitle(WritesRecordFile());
}

bool CDlgVideoOutput::IsRecording() const {
  if (kind_ == kDvrSession && dvr_) return dvr_->IsRecording(channel_);
  if (kind_ == kCameraSession && camera_) return camera_->IsRecording(channel_);
  return false;
}

// ---- snapshot -----------------------------------------------------------------

void CDlgVideoOutput::OnSnapshot() {
  if (!active_ || kind_ == kNoSession) return;
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  bool captured = false;
  if (kind_ == kDvrSession && dvr_) {
    if (!(DvrCaps() & palomer::kDvrCapLocalRecord)) {
      Message("IDS_MSGPERMISSIONDENIED");
      return;
    }
    captured = dvr_->CaptureImage(channel_, &pixels, &width, &height, 1);
  } else if (kind_ == kCameraSession && camera_) {
    if (!camera_->HasRight(CDeviceIpcam::kRightSnapshotRecord)) {
      Message("IDS_MSGPERMISSIONDENIED");
      return;
    }
    captured = camera_->CaptureImage(channel_, &pixels, &width, &height, 1);
  }
  // A picture that could not be taken writes nothing, and the operator is told.
  if (!captured || width == 0 || height == 0 || pixels.size() < std::size_t{width} * height * 3) {
    Message("IDS_SNAPSHOT_NO_PICTURE");
    return;
  }

  const palomer::_ChnlInfo* channel = ChannelEntry();
  const palomer::_devInfo* device = DeviceEntry(channel);
  // Two devices behind one address keep their pictures apart: the folder
  // then carries the device's port.
  const std::string address =
      device ? palomer::FolderAddressIn(directory_.Lists().devices, *device) : GetDeviceAddress();
  const std::string folder =
      palomer::devices::SnapshotFolder(context_.GetCapturePath().toStdString(), address, channel_);
  CDevice::CreateFolderPath(folder);
  const std::string path = folder + palomer::devices::SnapshotFileName(palomer::devices::LocalTimeNow());
  if (!CDevice::WriteBmpFile(path, pixels.data(), width, height)) {
    Message("IDS_SNAPSHOT_CANNOT_WRITE");
    return;
  }
  Log("IDS_CAPTURE");
  pixels.clear();
  pixels.shrink_to_fit();
  CDlgCapture preview(window());
  preview.SetPath(QString::fromStdString(path));
  preview.exec();
}

// ---- sound, picture, PTZ ------------------------------------------------------

void CDlgVideoOutput::SoundOn() {
  if (!IsSelected() || grid_.SoundState() != 0 || !active_) return;
  if (kind_ == kDvrSession && dvr_) {
    dvr_->SelectStreamSound(channel_);
    dvr_->MuteAllExcept(channel_);
    dvr_->OpenChannelSound(channel_, true);
  } else if (kind_ == kCameraSession && camera_) {
    if (!camera_->HasRight(CDeviceIpcam::kRightSound)) {
      Message("IDS_MSGPERMISSIONDENIED");
      return;
    }
    camera_->MuteAllExcept(channel_);
    camera_->OpenChannelSound(channel_, true);
  }
}

void CDlgVideoOutput::SoundOff() {
  if (kind_ == kDvrSession && dvr_) dvr_->OpenChannelSound(channel_, false);
  if (kind_ == kCameraSession && camera_) camera_->OpenChannelSound(channel_, false);
}

void CDlgVideoOutput::BrightnessUp() {
  brightness_ += 5;
  if (kind_ == kDvrSession && dvr_) dvr_->SetBrightness(channel_, brightness_);
}
void CDlgVideoOutput::BrightnessDown() {
  brightness_ -= 5;
  if (kind_ == kDvrSession && dvr_) dvr_->SetBrightness(channel_, brightness_);
}
void CDlgVideoOutput::ContrastUp() {
  contrast_ += 2;
  if (kind_ == kDvrSession && dvr_) dvr_->SetContrast(channel_, contrast_);
}
void CDlgVideoOutput::ContrastDown() {
  contrast_ -= 2;
  if (kind_ == kDvrSession && dvr_) dvr_->SetContrast(channel_, contrast_);
}

void CDlgVideoOutput::Ptz(int command, int value, int preset_action) {
  if (kind_ == kDvrSession && dvr_) {
    if (!(DvrCaps() & palomer::kDvrCapPtz)) {
      Message("IDS_MSGPERMISSIONDENIED");
      return;
    }
    dvr_->PtzControl(channel_, command, value);
  } else if (kind_ == kCameraSession && camera_) {
    camera_->PtzControl(channel_, command, value, preset_action);
  }
}

// ---- state --------------------------------------------------------------------

int CDlgVideoOutput::GetChannel() const {
  if ((kind_ == kDvrSession && dvr_) || (kind_ == kCameraSession && camera_)) return channel_;
  return -1;
}

const palomer::DeviceSession* CDlgVideoOutput::Session() const {
  if (kind_ == kDvrSession) return dvr_;
  if (kind_ == kCameraSession) return camera_;
  return nullptr;
}

std::string CDlgVideoOutput::GetDeviceAddress() const {
  if (kind_ == kDvrSession && dvr_) return dvr_->GetAddress();
  if (kind_ == kCameraSession && camera_) return camera_->GetIpAddress();
  return std::string();
}

// ---- context menu ---------------------------------------------------------------

palomer::VideoMenuFacts CDlgVideoOutput::MenuFacts() const {
  palomer::VideoMenuFacts f;
  f.shows_channel = channel_key_ != -1;
  f.session_kind = kind_;
  f.has_session = (kind_ == kDvrSession && dvr_) || (kind_ == kCameraSession && camera_);
  f.records_manually = IsRecording();
  f.dvr_caps = DvrCaps();
  f.multi_full_screen = grid_.IsFullScreen();
  f.single_full_screen = grid_.IsSingleWindow();
  return f;
}

std::unique_ptr<QMenu> CDlgVideoOutput::BuildContextMenu() {
  QMenu resource;
  palomer::ui::LoadMenuResource(resource, kContextMenu);
  auto menu = std::make_unique<QMenu>(this);
  // Sub-menu 0 of the resource, its items by position.
  const QList<QAction*> popups = resource.actions();
  if (!popups.isEmpty() && popups.front()->menu()) {
    for (QAction* item : popups.front()->menu()->actions()) {
      if (item->isSeparator()) {
        menu->addSeparator();
        continue;
      }
      QAction* copy = menu->addAction(item->text());
      copy->setData(item->data());
    }
  }
  const QList<QAction*> items = menu->actions();
  for (const palomer::VideoMenuItem& item : palomer::ComputeVideoMenu(MenuFacts())) {
    if (item.position >= items.size()) continue;
    QAction* a = items[item.position];
    a->setText(Text(item.text_key));
    a->setEnabled(item.enabled);
  }
  return menu;
}

bool CDlgVideoOutput::Permitted(int rights) {
  if (context_.HasRight(rights)) return true;
  Message("IDS_NOAUTH");
  return false;
}

void CDlgVideoOutput::OnCommand(int command) {
  switch (command) {
    case kCmdRemove: RemoveChannel(channel_key_); break;
    case kCmdStartRecord: StartRecord(); break;
    case kCmdStopRecord: StopRecord(); break;
    case kCmdSnapshot: OnSnapshot(); break;
    case kCmdMultiFullScreen: grid_.ToggleFullScreen(index_, grid_.WindowCount()); break;
    case kCmdSingleFullScreen: grid_.ToggleMaximizeWindow(index_, grid_.WindowCount()); break;
    case kCmdLocalSetup:
      if (Permitted(palomer::kRightLocalPaths | palomer::kRightRecordSchedule | palomer::kRightUserManagement))
        launcher_.OpenLocalSetup();
      break;
    case kCmdRemoteSetup:
      if (Permitted(palomer::kRightRemoteConfig)) launcher_.OpenRemoteSetup();
      break;
    case kCmdDeviceManager:
      if (Permitted(palomer::kRightDeviceManagement)) launcher_.OpenDeviceManager();
      break;
    case kCmdPlayback:
      if (Permitted(palomer::kRightRemotePlayback)) launcher_.OpenRemotePlayback();
      break;
    case kCmdEMap: launcher_.OnShowEMap(); break;
    default: break;
  }
}

// ---- mouse --------------------------------------------------------------------

void CDlgVideoOutput::Select() {
  const int previous = grid_.CurrentWindow();
  if (previous == index_) return;
  grid_.SetSoundState(0);
  grid_.WindowSoundOff(previous);
  grid_.SetSoundTooltip(0);
  grid_.SetCurrentWindow(index_);
  if (QWidget* old = grid_.VideoWindow(previous)) old->update();
  update();
  directory_.SyncTreeToSelectedWindow();
}

void CDlgVideoOutput::OnLButtonDown() {
  Select();
  grid_.BeginDrag(index_);
}

void CDlgVideoOutput::OnLButtonUp() {
  if (!grid_.IsDragging()) return;
  const int source = grid_.DragSource();
  grid_.EndDrag();
  if (source != index_) grid_.PostVideoWindowSelect(index_);
}

void CDlgVideoOutput::OnLButtonDblClk() {
  if (!IsSelected()) grid_.SetSoundState(0);
  if (grid_.IsFullScreen()) {
    grid_.ToggleFullScreen(index_, grid_.WindowCount());
  } else if (grid_.IsSingleWindow()) {
    grid_.ToggleMaximizeWindow(index_, grid_.WindowCount());
  } else if (grid_.WindowCount() == 1) {
    if (grid_.LastMultiWindowCount() != 1) grid_.RestoreLayout(grid_.LastMultiWindowCount());
  } else {
    grid_.ShowLayout(index_, 1);
  }
  directory_.SyncTreeToSelectedWindow();
}

void CDlgVideoOutput::OnRButtonDown(const QPoint& global_point) {
  Select();
  update();
  std::unique_ptr<QMenu> menu = BuildContextMenu();
  QAction* chosen = menu->exec(global_point);
  const int command = palomer::ui::MenuItemId(chosen);
  menu.reset();
  if (command > 0) OnCommand(command);
}

void CDlgVideoOutput::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    OnLButtonDown();
  } else if (event->button() == Qt::RightButton) {
    OnRButtonDown(event->globalPosition().toPoint());
  }
  event->accept();
}

void CDlgVideoOutput::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The release belongs to the window under the pointer, where the drag ends.
    CDlgVideoOutput* target = grid_.VideoWindowAt(event->globalPosition().toPoint());
    (target ? target : this)->OnLButtonUp();
  }
  event->accept();
}

void CDlgVideoOutput::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDblClk();
  event->accept();
}

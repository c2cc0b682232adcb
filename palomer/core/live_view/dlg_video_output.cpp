#include "core/live_view/dlg_video_output.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cerrno>
#include <cstring>
#include <vector>

#include "XJ_VorEvi.h"
#include "base_services/lang_texts.h"
#include "base_services/log_recorder.h"
#include "base_services/open_file_limit.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_names.h"
#include "core/device_tree/device_records.h"
#include "core/device_tree/device_tree_base.h"
#include "core/live_view/dlg_capture.h"
#include "core/live_view/live_view_grid.h"
#include "core/live_view/video_surface_sink.h"
#include "core/live_view/window_launcher.h"
#include "core/users/operator_context.h"
#include "core/users/user_store.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "devices/device_session.h"
#include "devices/snapshot.h"
#include "ui/descriptor_reserve.h"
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
      log_(hosts.context.Log()),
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

namespace {

// Why a recording did not start, beside the keys of the other reasons: no
// file for the folder's trouble (a drive below the recordings' floor), a
// recording that waits for its folder to take a file, and no file for a
// reason of the system (the session's error number, when it gave one).
constexpr const char* kRecordCannotCreate = "IDS_RECORD_CANNOT_CREATE";
constexpr const char* kRecordWaitsForFolder = "IDS_RECORD_WAITS_FOR_FOLDER";
constexpr const char* kRecordNotStarted = "IDS_RECORD_NOT_STARTED";

bool Is(const char* problem, const char* key) { return std::strcmp(problem, key) == 0; }
bool IsFolderProblem(const char* problem) {
  return Is(problem, kRecordCannotCreate) || Is(problem, kRecordWaitsForFolder);
}

}  // namespace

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

palomer::RightsQueryEnd CDlgVideoOutput::QueryPreviewRights(palomer::DeviceSession* session, const std::string& user) {
  QZ_ZOPT_USER_LIST_S users{};
  QZ_ZOPT_USER_LIST_S request{};
  QZ_ZOPT_USER_LIST_S reply{};
  void* device = session->GetLoginHandle();
  // A query that ended without the answer grants nothing: no channel of
  // this window, and no byte of an earlier or an empty reply is used. The
  // session's gate keeps what the last answer set for the channels other
  // windows show. How it ended tells the device's denial apart from a
  // query that failed on the way (no answer, a cut connection, descriptors
  // that ran out), which says nothing of the account's rights.
  const auto ended = [this](int status, int error) {
    preview_bytes_.fill(0);
    preview_unknown_ = true;
    return palomer::RightsQueryEndOf(status, error);
  };
  if (const int status = QZ_ZOPT_SYS_USERMNG_GetUserList(device, &users); status != 0) return ended(status, errno);
  std::memcpy(request.bytes, users.bytes, kUserListCopied);
  if (const int status = QZ_ZOPT_SYS_GetUserPrewPri(device, &request, &reply); status != 0)
    return ended(status, errno);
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
  return palomer::RightsQueryEnd::kAnswered;
}

void CDlgVideoOutput::RefusePreview() {
  const palomer::_devInfo* device = DeviceEntry(ChannelEntry());
  const std::string name = device ? palomer::DeviceText(device->display).toStdString() : std::string();
  launcher_.ShowNotice(QString::fromStdString(palomer::devices::DeviceNotice(
      palomer::devices::LocalTimeNow(), Text("IDS_DEVICE").toStdString(), name,
      Text("IDS_MSGPERMISSIONDENIED").toStdString())));
  Message("IDS_MSGPERMISSIONDENIED");
}

void CDlgVideoOutput::TellLiveNotStarted(int channel, const std::string& reason) {
  const palomer::_devInfo* device = DeviceEntry(ChannelEntry());
  const std::string name = device ? palomer::DeviceText(device->display).toStdString() : std::string();
  const std::string where = Text("IDS_CHANNEL").toStdString() + std::to_string(channel + 1);
  const std::string what = Text("IDS_LIVE_NOT_STARTED").toStdString();
  // A notice line, no box: a start may meet the limit in many windows.
  // Both lines are written with the descriptors held back.
  const palomer::ui::DescriptorReserveLoan reserve;
  launcher_.ShowNotice(QString::fromStdString(palomer::devices::DeviceNotice(
      palomer::devices::LocalTimeNow(), Text("IDS_DEVICE").toStdString(), name,
      where + ": " + what + " (" + reason + ")")));
  log_.Write(what, name + " " + where + ": " + reason, context_.CurrentUser().USERNAME);
}

int CDlgVideoOutput::StartChannel(palomer::DeviceSession* session, int channel, int stream_choice,
                                  const std::string& user, const std::string& password) {
  if (!Permitted(palomer::kRightLiveView)) return -1;
  if (!session) return -1;
  // One channel per window: a channel still shown here goes first.
  if (active_) CloseShownChannel();
  if (channel < 0 || channel >= session->GetChannelCount()) return -2;
  const bool dvr = session->Kind() == palomer::DeviceKind::kDvr;
  // A DVR says first which channels its user may preview.
  // Only the device's denial says the account is not allowed; a query that
  // failed is told with its cause.
  if (dvr) {
    const palomer::RightsQueryEnd rights = QueryPreviewRights(session, user);
    if (rights == palomer::RightsQueryEnd::kDenied)
      RefusePreview();
    else if (rights != palomer::RightsQueryEnd::kAnswered)
      TellLiveNotStarted(channel, palomer::RightsQueryFailureReason(
                                      rights, [this](const char* key) { return Text(key).toStdString(); }));
    if (rights != palomer::RightsQueryEnd::kAnswered) return -2;
  }
  if (session->OpenChannel(sink_->Window(), channel, stream_choice, user, password) != 0) {
    // A channel that could not be opened for want of descriptors is told.
    if (const int shortage = palomer::DescriptorShortageOf(errno); shortage != 0)
      TellLiveNotStarted(channel, palomer::ErrorReason(shortage));
    return -2;
  }
  kind_ = dvr ? kDvrSession : kCameraSession;
  session_ = session;
  active_ = true;
  channel_ = channel;
  update();
  return 0;
}

void CDlgVideoOutput::CloseShownChannel() {
  if (session_) {
    // The channel's recording ends with it: the held-back descriptors are
    // lent meanwhile.
    const palomer::ui::DescriptorReserveLoan reserve;
    session_->CloseChannel(channel_);
  }
  if (kind_ != kNoSession) Log("IDS_DISCONNECT");
  // No picture of the closed channel is shown any more.
  sink_->Reset();
  SetStreamLost(false);
  session_ = nullptr;
  kind_ = kNoSession;
  active_ = false;
  channel_ = kNoChannel;
  update();
}

void CDlgVideoOutput::SetChannelKey(int key) {
  if (key == channel_key_) return;
  channel_key_ = key;
  emit assignmentChanged();
}

void CDlgVideoOutput::EmptyWindow() {
  const bool assigned = channel_key_ != -1;
  channel_key_ = -1;
  title_ = InitialTitle();
  saved_caption_ = title_;
  CloseShownChannel();
  if (assigned) emit assignmentChanged();
}

void CDlgVideoOutput::ClearWindow() { EmptyWindow(); }

palomer::_ChnlInfo* CDlgVideoOutput::ChannelEntry() const { return directory_.FindChannelByKey(channel_key_); }

palomer::_devInfo* CDlgVideoOutput::DeviceEntry(const palomer::_ChnlInfo* channel) const {
  return channel ? directory_.FindDeviceOfChannel(channel) : nullptr;
}

int CDlgVideoOutput::RemoveChannel(int channel_key) {
  palomer::_ChnlInfo* channel = directory_.FindChannelByKey(channel_key);
  palomer::_devInfo* device = DeviceEntry(channel);
  if (!channel || !device) return -1;
  if (device->session && device->session->IsRecording(channel->channel)) {
    Message("IDS_STOP_RECORDING");
    return 1;
  }
  EmptyWindow();
  if (channel->window == this) channel->window = nullptr;
  directory_.ReloadDeviceTree();
  return 0;
}

// ---- recording ----------------------------------------------------------------

void CDlgVideoOutput::UpdateRecordTitle(bool recording) {
  const palomer::_ChnlInfo* channel = ChannelEntry();
  const QString name = channel ? QString::fromUtf8(channel->name, static_cast<int>(strnlen(channel->name, sizeof(channel->name))))
                               : saved_caption_;
  title_ = recording ? name + QStringLiteral("   R") : name;
  update();
}

bool CDlgVideoOutput::HasPicture() const { return sink_ && sink_->Delivered() > 0; }

bool CDlgVideoOutput::WritesRecordFile() const { return session_ && !session_->RecordFilePath(channel_).empty(); }

void CDlgVideoOutput::RefreshRecordTitle() {
  if (kind_ == kNoSession) return;
  UpdateRecordTitle(WritesRecordFile());
}

const char* CDlgVideoOutput::StartRecording(bool check_schedule) {
  palomer::_ChnlInfo* channel = ChannelEntry();
  palomer::_devInfo* device = DeviceEntry(channel);
  if (!channel || !device || !device->session || !session_) return nullptr;
  // A DVR channel that the schedule records keeps that recording.
  if (check_schedule && session_->Kind() == palomer::DeviceKind::kDvr && session_->IsScheduleRecording(channel_)) {
    Message("IDS_SCHEDULERECORDING");
    return nullptr;
  }
  if (!session_->Permits(palomer::SessionRight::kLocalRecord)) return "IDS_MSGPERMISSIONDENIED";
  // A channel that has shown no picture has nothing to record.
  if (!IsRecording() && !HasPicture()) return "IDS_RECORD_NO_PICTURE";
  if (!IsRecording()) {
    if (const char* problem = BeginRecording()) return problem;
    // The recording may have taken the last free descriptor; its log line
    // is written with those held back.
    const palomer::ui::DescriptorReserveLoan reserve;
    Log("IDS_RECORD");
  }
  // "R" only while a file is really written.
  UpdateRecordTitle(WritesRecordFile());
  return nullptr;
}

const char* CDlgVideoOutput::BeginRecording() {
  // A drive below the recordings' floor, or a folder that takes no file,
  // gets no file at all.
  const std::string root = context_.GetRecordPath().toStdString();
  start_error_ = 0;
  record_trouble_ = palomer::FindRecordFolderTrouble(root, context_.Drives(), folder_file_maker_);
  if (!record_trouble_.found()) {
    if (session_->StartRecord(channel_)) return nullptr;
    start_error_ = session_->RecordStartError(channel_);
    record_trouble_ = palomer::FindRecordFolderTrouble(root, ChannelRecordFolder(root), context_.Drives(),
                                                       folder_file_maker_);
  }
  // A folder that cannot be written is waited for, as a failed write is.
  if (record_trouble_.Unwritable())
    return session_->StartRecordWaiting(channel_) ? kRecordWaitsForFolder : kRecordCannotCreate;
  if (record_trouble_.found() && !palomer::IsDescriptorShortage(record_trouble_.error))
    return kRecordCannotCreate;
  // Not the folder's trouble: the system's reason, as the session or the
  // folder's check met it (descriptors that ran out, say).
  if (record_trouble_.found()) start_error_ = record_trouble_.error;
  record_trouble_ = {};
  return kRecordNotStarted;
}

std::string CDlgVideoOutput::ChannelRecordFolder(const std::string& root) const {
  const palomer::_devInfo* device = DeviceEntry(ChannelEntry());
  const std::string address =
      device ? palomer::FolderAddressIn(directory_.Lists().devices, *device) : GetDeviceAddress();
  return palomer::devices::RecordFolder(root, address, palomer::devices::LocalTimeNow(), channel_);
}

bool CDlgVideoOutput::NamesFolder(const char* problem) const {
  return IsFolderProblem(problem) && record_trouble_.found();
}

std::string CDlgVideoOutput::RecordProblemDetail(const char* problem) const {
  if (Is(problem, kRecordNotStarted))
    return start_error_ != 0 ? palomer::ErrorReason(start_error_) : std::string();
  if (!NamesFolder(problem)) return {};
  std::string where = record_trouble_.folder;
  if (!record_trouble_.reason.empty()) where += ": " + record_trouble_.reason;
  return where;
}

QString CDlgVideoOutput::RecordProblemText(const char* problem) const {
  const QString text = Text(problem);
  const QString detail = QString::fromStdString(RecordProblemDetail(problem));
  if (detail.isEmpty()) return text;
  if (Is(problem, kRecordNotStarted)) return QStringLiteral("%1 (%2)").arg(text, detail);
  return text + QLatin1Char('\n') + detail;
}

QString CDlgVideoOutput::RecordProblemLine(const char* problem) const {
  if (NamesFolder(problem)) return RecordProblemText(problem);
  return QStringLiteral("%1: %2").arg(Title(), RecordProblemText(problem));
}

void CDlgVideoOutput::LogRecordProblem(const char* problem) {
  std::string detail = RecordProblemDetail(problem);
  if (Is(problem, kRecordNotStarted))
    detail = Title().toStdString() + (detail.empty() ? std::string() : ": " + detail);
  else if (!NamesFolder(problem))
    return;
  log_.Write(Text(problem).toStdString(), detail, context_.CurrentUser().USERNAME);
}

void CDlgVideoOutput::StartRecord() {
  const char* problem = StartRecording(true);
  if (!problem) return;
  // Told with the descriptors held back (the reason may be that none is left).
  const palomer::ui::DescriptorReserveLoan reserve;
  palomer::ui::MessageBox(this, RecordProblemText(problem), QStringLiteral("Palomer"));
  LogRecordProblem(problem);
}

const char* CDlgVideoOutput::ToolbarStartRecord() { return StartRecording(false); }

void CDlgVideoOutput::StopRecord() {
  if (!session_) return;
  const bool recording = session_->IsRecording(channel_);
  // A DVR window that may not record, or does not, changes nothing; a
  // camera window refreshes the record button and its title in any case.
  if (session_->Kind() == palomer::DeviceKind::kDvr &&
      (!session_->Permits(palomer::SessionRight::kLocalRecord) || !recording))
    return;
  if (recording) {
    const palomer::ui::DescriptorReserveLoan reserve;  // as CloseShownChannel's
    session_->StopRecord(channel_);
  }
  grid_.UpdateRecordButton();
  UpdateRecordTitle(WritesRecordFile());
}

bool CDlgVideoOutput::IsRecording() const { return session_ && session_->IsRecording(channel_); }

// ---- snapshot -----------------------------------------------------------------

void CDlgVideoOutput::OnSnapshot() {
  if (!active_ || !session_) return;
  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  if (!session_->Permits(palomer::SessionRight::kLocalRecord)) {
    Message("IDS_MSGPERMISSIONDENIED");
    return;
  }
  const bool captured = session_->CaptureImage(channel_, &pixels, &width, &height, 1);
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
  palomer::CreateDirectoryLevels(folder);
  const std::string path = folder + palomer::devices::SnapshotFileName(palomer::devices::LocalTimeNow());
  if (!palomer::devices::WriteBmpFile(path, pixels.data(), width, height)) {
    // Descriptors that ran out are told as such (the folder is not at
    // fault), with the system's reason and the limit.
    if (const int shortage = palomer::DescriptorShortageOf(errno); shortage != 0)
      palomer::ui::MessageBox(this,
                              QStringLiteral("%1 (%2)").arg(Text("IDS_SNAPSHOT_NOT_WRITTEN"),
                                                            QString::fromStdString(palomer::ErrorReason(shortage))),
                              QStringLiteral("Palomer"));
    else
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
  if (!IsSelected() || grid_.SoundState() != 0 || !active_ || !session_) return;
  if (!session_->Permits(palomer::SessionRight::kListen)) {
    Message("IDS_MSGPERMISSIONDENIED");
    return;
  }
  session_->StartSound(channel_);
}

void CDlgVideoOutput::SoundOff() {
  if (session_) session_->OpenChannelSound(channel_, false);
}

void CDlgVideoOutput::BrightnessUp() {
  brightness_ += 5;
  if (session_) session_->SetBrightness(channel_, brightness_);
}
void CDlgVideoOutput::BrightnessDown() {
  brightness_ -= 5;
  if (session_) session_->SetBrightness(channel_, brightness_);
}
void CDlgVideoOutput::ContrastUp() {
  contrast_ += 2;
  if (session_) session_->SetContrast(channel_, contrast_);
}
void CDlgVideoOutput::ContrastDown() {
  contrast_ -= 2;
  if (session_) session_->SetContrast(channel_, contrast_);
}

void CDlgVideoOutput::Ptz(int command, int value, int preset_action) {
  if (!session_) return;
  // A DVR window tests the device's PTZ capability; a camera's session
  // tests the login's right itself.
  if (session_->Kind() == palomer::DeviceKind::kDvr && !session_->Permits(palomer::SessionRight::kPtz)) {
    Message("IDS_MSGPERMISSIONDENIED");
    return;
  }
  session_->Ptz(channel_, command, value, preset_action);
}

// ---- state --------------------------------------------------------------------

int CDlgVideoOutput::GetChannel() const { return session_ ? channel_ : -1; }

std::string CDlgVideoOutput::GetDeviceAddress() const {
  return session_ ? session_->Identity().address : std::string();
}

// ---- context menu ---------------------------------------------------------------

palomer::VideoMenuFacts CDlgVideoOutput::MenuFacts() const {
  palomer::VideoMenuFacts f;
  f.shows_channel = channel_key_ != -1;
  f.session_kind = kind_;
  f.has_session = session_ != nullptr;
  f.records_manually = IsRecording();
  // Of a DVR's capabilities the menu needs local recording only.
  if (kind_ == kDvrSession && session_->Permits(palomer::SessionRight::kLocalRecord))
    f.dvr_caps = palomer::kDvrCapLocalRecord;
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

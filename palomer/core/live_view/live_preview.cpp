#include "core/live_view/live_preview.h"

#include <QMenu>
#include <QSize>
#include <QTimer>
#include <algorithm>

#include "base_services/le_bytes.h"
#include "core/device_tree/connect_queue.h"
#include "core/device_tree/device_list_directory.h"
#include "core/device_tree/device_names.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/device_tree/entry_sessions.h"
#include "core/device_tree/session_connector.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_grid.h"
#include "core/live_view/window_launcher.h"
#include "core/users/operator_context.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "devices/device_session.h"
#include "ui/menu_resources.h"
#include "ui/message_box.h"

namespace palomer {
namespace {

const QString kTitle = QStringLiteral("Palomer");

constexpr int kSequenceIntervalMs = 3000;

// "<display>_ChNN": a window's caption while a channel is assigned to it.
QString AssignedCaption(const _devInfo& device, const _ChnlInfo& channel) {
  return QStringLiteral("%1_Ch%2")
      .arg(DeviceText(device.display))
      .arg(channel.channel + 1, 2, 10, QLatin1Char('0'));
}

}  // namespace

LivePreview::LivePreview(const Hosts& hosts, QWidget* window, MapCalls map)
    : context_(hosts.context),
      directory_(hosts.directory),
      grid_(hosts.grid),
      sessions_(hosts.sessions),
      launcher_(hosts.launcher),
      window_(window),
      map_(std::move(map)) {
  sequence_timer_ = new QTimer(this);
  connect(sequence_timer_, &QTimer::timeout, this, [this] { AutoSequenceStep(); });
}

LivePreview::~LivePreview() = default;

// --- The device page's host -------------------------------------------------

void LivePreview::PostAutoSequence() {
  QMetaObject::invokeMethod(this, [this] { OnAutoSequence(); }, Qt::QueuedConnection);
}

QString LivePreview::LangText(const char* key) const { return context_.GetLangText(key); }

bool LivePreview::DevicePageMode() const { return directory_.Lists().device_page_mode; }

// --- The automatic sequence and the workers ---------------------------------

void LivePreview::SetAutoSequenceFlag(bool on) {
  sequence_flag_ = on;
  if (!on && sequence_timer_) sequence_timer_->stop();
}

bool LivePreview::AutoSequenceRunning() const { return sequence_timer_ && sequence_timer_->isActive(); }

void LivePreview::StopWorkers() {
  start_stopped_ = true;
  // The start's connects under way end by themselves.
  for (ConnectQueue* start : starts_) start->Stop();
  sequence_flag_ = false;
  if (sequence_timer_) sequence_timer_->stop();
  if (CDoubleClkTreeCtrl* tree = directory_.DeviceTree()) tree->StopReachabilityThread();
}

// --- Window assignment ----------------------------------------------------------

int LivePreview::AssignWindow(int* start, const QString& caption, int channel_id) {
  for (;;) {
    if (!start || *start < 0 || *start >= VideoGrid::kWindows) return -1;
    // Already shown: that window becomes the selected one.
    for (int i = 0; i < VideoGrid::kWindows; ++i) {
      CDlgVideoOutput* shown = grid_.VideoWindow(i);
      if (shown->ChannelKey() != channel_id) continue;
      const int previous = grid_.CurrentWindow();
      grid_.SetCurrentWindow(i);
      shown->SetCaption(caption);
      shown->update();
      grid_.VideoWindow(*start)->update();
      grid_.VideoWindow(previous)->update();
      return 1;
    }
    CDlgVideoOutput* target = grid_.VideoWindow(*start);
    if (target->ChannelKey() == -1) {
      target->SetChannelKey(channel_id);
      grid_.VideoWindow(grid_.CurrentWindow())->update();
      grid_.SetCurrentWindow(*start);
      target->update();
      ++*start;
      return 0;
    }
    ++*start;
  }
}

int LivePreview::AssignWindowChecked(int* start, const QString& caption, int channel_id) {
  return AssignWindow(start, caption, channel_id);
}

// --- Opening the windows of a channel --------------------------------------------

bool LivePreview::IsScheduleRecorded(const _devInfo& device, const _ChnlInfo& channel) const {
  return device.session && device.session->IsScheduleRecording(channel.channel);
}

void LivePreview::OpenChannelWindows(_devInfo& device, _ChnlInfo& channel, PreviewVariant variant) {
  const std::string& user = device.user;
  const std::string& password = device.password;
  const QString name = DeviceText(channel.name);
  const std::string user_name = context_.CurrentUser().USERNAME;
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    CDlgVideoOutput* window = grid_.VideoWindow(i);
    if (window->ChannelKey() != channel.id || window->Session() != nullptr) continue;
    channel.session = device.session;
    window->SetChannelKey(channel.id);
    const int result =
        device.session ? window->StartChannel(device.session, channel.channel, channel.stream, user, password) : -1;
    const bool ok = result == 0;
    QString caption = name;
    switch (variant) {
      case PreviewVariant::kTreeChannel:
      case PreviewVariant::kTreeDevice:
        if (ok) {
          if (variant == PreviewVariant::kTreeChannel) {
            channel.window = window;
            if (IsScheduleRecorded(device, channel)) caption += QStringLiteral("   R");
          }
          last_preview_ok_ = 1;
          log_subject_ = DeviceLabel(device);
          context_.Log().Write(QStringLiteral("Preview Success Chn%1 Connect").arg(channel.channel + 1).toStdString(),
                     log_subject_.toStdString(), user_name);
        } else {
          if (variant == PreviewVariant::kTreeChannel) channel.window = nullptr;
          last_preview_ok_ = 0;
          context_.Log().Write("Preview Faile", "System", user_name);
        }
        window->SetCaption(caption);
        break;
      case PreviewVariant::kDrop:
        if (ok) {
          channel.window = window;
          if (IsScheduleRecorded(device, channel)) caption += QStringLiteral("   R");
          last_preview_ok_ = 1;
          log_subject_ = DeviceLabel(device);
          context_.Log().Write((context_.GetLangText("IDS_PREVIEW") + QStringLiteral("Chn%1").arg(channel.channel + 1)).toStdString(),
                     log_subject_.toStdString(), user_name);
        } else {
          last_preview_ok_ = 0;
        }
        window->SetCaption(caption);
        break;
      case PreviewVariant::kStartUp:
        if (ok) window->SetCaption(caption);
        break;
    }
    channel.live_session = device.session;
  }
}

// --- Previews from the device tree -------------------------------------------

void LivePreview::EnterDevicePageMode() {
  if (group_page_mode_) grid_.CloseEveryWindow();
  group_page_mode_ = false;
  directory_.Lists().device_page_mode = true;
}

int LivePreview::PreviewChannel(_ChnlInfo* channel, int target, PreviewVariant variant) {
  _devInfo* device = channel ? channel->device : nullptr;
  if (!channel || !device) return 0;
  const QString caption = AssignedCaption(*device, *channel);
  if (!device->session && !sessions_.ConnectDeviceEntry(device)) return -2;
  int start = target;
  int result = 0;
  if (variant == PreviewVariant::kDrop) {
    AssignWindow(&start, caption, channel->id);
  } else if (AssignWindowChecked(&start, caption, channel->id) == 1) {
    result = 2;
  }
  OpenChannelWindows(*device, *channel, variant);
  directory_.ReloadDeviceTree();
  return result;
}

int LivePreview::PreviewDevice(QTreeWidgetItem* device_item, int target, PreviewVariant variant) {
  _devInfo* device = DeviceTreeBase::DeviceOf(device_item);
  if (!device) return 0;
  int start = target;
  for (int i = 0; i < device_item->childCount(); ++i) {
    _ChnlInfo* channel = DeviceTreeBase::ChannelOf(device_item->child(i));
    if (!channel) continue;
    AssignWindow(&start, AssignedCaption(*device, *channel), channel->id);
    if (!device->session && !sessions_.ConnectDeviceEntry(device)) return -2;
    OpenChannelWindows(*device, *channel, variant);
  }
  directory_.ReloadDeviceTree();
  return 0;
}

int LivePreview::PreviewTreeItem(int kind) {
  if (grid_.CurrentWindow() < 0 || grid_.CurrentWindow() >= VideoGrid::kWindows) return -1;
  const int target = grid_.CurrentWindow();
  EnterDevicePageMode();
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  if (!tree) return 0;
  if (kind == kItemChannel) {
    // The tree may have been rebuilt since the page acted: read the entry now.
    return PreviewChannel(tree->GetCurrentChannel(), target, PreviewVariant::kTreeChannel);
  }
  if (kind == kItemDevice) {
    QTreeWidgetItem* item = tree->CurrentActionItem();
    return DeviceTreeBase::DeviceOf(item) ? PreviewDevice(item, target, PreviewVariant::kTreeDevice) : 0;
  }
  return 0;
}

int LivePreview::WindowAtScreenPoint(const QPoint& screen) const {
  int found = -1;
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    const CDlgVideoOutput* window = grid_.VideoWindow(i);
    if (window->isVisible() && window->rect().contains(window->mapFromGlobal(screen))) found = i;
  }
  return found;
}

int LivePreview::OnDropTreeItem(std::uint32_t packed_point, int kind) {
  const int target = WindowAtScreenPoint(CDoubleClkTreeCtrl::UnpackDropPoint(packed_point));
  if (target < 0) return -1;
  EnterDevicePageMode();
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  if (!tree) return 0;
  if (kind == kItemChannel) return PreviewChannel(tree->GetCurrentChannel(), target, PreviewVariant::kDrop);
  if (kind == kItemDevice) {
    QTreeWidgetItem* item = tree->CurrentActionItem();
    return DeviceTreeBase::DeviceOf(item) ? PreviewDevice(item, target, PreviewVariant::kDrop) : 0;
  }
  return 0;
}

// --- Saved assignments and groups -------------------------------------------------

void LivePreview::PlaceAssignedChannels() {
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    const int id = directory_.Lists().windows[static_cast<std::size_t>(i)].channel_id;
    if (id == -1) continue;
    _ChnlInfo* channel = directory_.FindChannelByKey(id);
    if (!channel || !channel->device) continue;
    const QString caption = AssignedCaption(*channel->device, *channel);
    int start = i;
    if (AssignWindow(&start, caption, id) == 0) grid_.VideoWindow(start - 1)->SetCaption(caption);
  }
}

bool LivePreview::WaitsForStart(int channel_id) const {
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    const CDlgVideoOutput* window = grid_.VideoWindow(i);
    if (window->ChannelKey() == channel_id && !window->Session()) return true;
  }
  return false;
}

void LivePreview::StartAssignedChannels() {
  // Every window takes its channel and caption first: one whose device
  // cannot be connected keeps them, and they are saved with it.
  PlaceAssignedChannels();
  if (start_stopped_) return;
  // The devices, in the windows' order, are connected side by side; each
  // device's windows start as soon as it answers, and one that cannot be
  // connected is told once and holds back no other.
  std::vector<int> devices;  // device identifiers
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    const int id = directory_.Lists().windows[static_cast<std::size_t>(i)].channel_id;
    const _ChnlInfo* channel = directory_.FindChannelByKey(id);
    if (channel && channel->device) devices.push_back(channel->device->id);
  }
  ConnectQueue queue(sessions_, {[this](int device_id) { return DeviceWaitingForStart(device_id); },
                                 [this](int device_id) { StartDeviceWindows(device_id); }});
  starts_.push_back(&queue);
  queue.Run(devices);
  starts_.erase(std::find(starts_.begin(), starts_.end(), &queue));
}

_devInfo* LivePreview::DeviceWaitingForStart(int device_id) const {
  // A window the operator emptied or started meanwhile waits for nothing.
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    const int id = directory_.Lists().windows[static_cast<std::size_t>(i)].channel_id;
    _ChnlInfo* channel = directory_.FindChannelByKey(id);
    if (channel && channel->device && channel->device->id == device_id && WaitsForStart(id)) return channel->device;
  }
  return nullptr;
}

void LivePreview::StartDeviceWindows(int device_id) {
  bool started = false;
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    // The lists may have changed during the wait: each channel is found again.
    const int id = directory_.Lists().windows[static_cast<std::size_t>(i)].channel_id;
    _ChnlInfo* channel = directory_.FindChannelByKey(id);
    if (!channel || !channel->device || channel->device->id != device_id || !channel->device->session) continue;
    if (!WaitsForStart(id)) continue;
    OpenChannelWindows(*channel->device, *channel, PreviewVariant::kStartUp);
    if (map_.hide_videos) map_.hide_videos(channel->id);
    started = true;
  }
  if (started) directory_.ReloadDeviceTree();
}

int LivePreview::OnDropGroupItem(std::uint32_t packed_point, int kind, _AreaInfo* group, _ChnlInfo* channel) {
  int target = WindowAtScreenPoint(CDoubleClkTreeCtrl::UnpackDropPoint(packed_point));
  if (target < 0) return -1;
  if (group_page_mode_ || directory_.Lists().device_page_mode) grid_.CloseEveryWindow();
  group_page_mode_ = true;
  directory_.Lists().device_page_mode = false;
  auto place = [this](int index, _ChnlInfo& c) {
    CDlgVideoOutput* window = grid_.VideoWindow(index);
    window->SetChannelKey(c.id);
    window->SetCaption(AssignedCaption(*c.device, c));
  };
  if (kind == kItemChannel) {
    if (channel && channel->device) place(target, *channel);
    return 0;
  }
  if (kind == kItemGroup && group) {
    const int count = std::min<int>(std::max(group->count, 0), 16);
    for (int k = 0; k < count && target < VideoGrid::kWindows; ++k) {
      _ChnlInfo* c = directory_.FindChannelByKey(group->channel_ids[k]);
      if (!c || !c->device) continue;
      place(target++, *c);
    }
  }
  return 0;
}

void LivePreview::OnGroupPreview() {
  grid_.CloseEveryWindow();
  if (CDoubleClkTreeCtrl* tree = directory_.DeviceTree()) tree->RebuildTree();
  StartAssignedChannels();
}

// --- The device tree's context menu ---------------------------------------------

QMenu* LivePreview::PrepareTreeContextMenu(const QPoint& screen) {
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  if (!tree || !directory_.DevicePage()->isVisible() || !tree->GetPopupMenu()) return nullptr;
  const QPoint at = tree->viewport()->mapFromGlobal(screen);
  if (!tree->viewport()->rect().contains(at)) return nullptr;
  QTreeWidgetItem* item = tree->itemAt(at);
  if (!item) return nullptr;
  tree->setCurrentItem(item);
  const QList<QAction*> popups = tree->GetPopupMenu()->actions();
  auto popup = [&](int pos) -> QMenu* { return pos < popups.size() ? popups[pos]->menu() : nullptr; };
  auto set = [&](QMenu* menu, int pos, int command, const char* key) -> QAction* {
    const QList<QAction*> items = menu->actions();
    if (pos >= items.size()) return nullptr;
    items[pos]->setData(command);
    items[pos]->setText(context_.GetLangText(key));
    items[pos]->setCheckable(false);
    items[pos]->setChecked(false);
    return items[pos];
  };
  if (const _devInfo* device = DeviceTreeBase::DeviceOf(item)) {
    QMenu* menu = popup(2);
    if (!menu) return nullptr;
    QAction* main_stream = set(menu, 0, kCmdConnectMainStream, "IDS_MENU_CONNECT_MAIN_STREAM");
    QAction* sub_stream = set(menu, 1, kCmdConnectSubStream, "IDS_MENU_CONNET_SUBSTREAM");
    QAction* disconnect = set(menu, 2, kCmdDisconnectDevice, "IDS_MENU_DISCONNECT_DEVICE");
    const bool connected = device->session != nullptr;
    if (main_stream) main_stream->setEnabled(!connected);
    if (sub_stream) sub_stream->setEnabled(!connected);
    if (disconnect) disconnect->setEnabled(connected);
    return menu;
  }
  if (const _ChnlInfo* channel = DeviceTreeBase::ChannelOf(item)) {
    QMenu* menu = popup(3);
    if (!menu) return nullptr;
    QAction* main_stream = set(menu, 0, kCmdChannelMainStream, "IDS_MENU_DEVLIST_CHNL_BIG_STREAM");
    QAction* sub_stream = set(menu, 1, kCmdChannelSubStream, "IDS_MENU_DEVLIST_CHNL_SMALL_STREAM");
    if (!main_stream || !sub_stream) return nullptr;
    main_stream->setCheckable(true);
    sub_stream->setCheckable(true);
    if (channel->single_stream == 1) {
      main_stream->setEnabled(false);
      sub_stream->setEnabled(false);
      main_stream->setChecked(true);
    } else {
      main_stream->setEnabled(true);
      sub_stream->setEnabled(true);
      (channel->stream == 0 ? main_stream : sub_stream)->setChecked(true);
    }
    return menu;
  }
  return nullptr;
}

void LivePreview::OnContextMenu(const QPoint& screen) {
  QMenu* menu = PrepareTreeContextMenu(screen);
  if (!menu) return;
  if (QAction* chosen = menu->exec(screen)) OnTreeCommand(ui::MenuItemId(chosen));
}

void LivePreview::OnTreeCommand(int command) {
  switch (command) {
    case kCmdConnectMainStream: OnConnectMainStream(); break;
    case kCmdConnectSubStream: OnConnectSubStream(); break;
    case kCmdDisconnectDevice: OnDisconnectDevice(); break;
    case kCmdChannelMainStream: OnChannelMainStream(); break;
    case kCmdChannelSubStream: OnChannelSubStream(); break;
    default:
      if (command >= kCmdProjectConnectAll && command <= kCmdAreaStopRecordAll) OnProjectConnectAll(command);
      break;
  }
}

void LivePreview::ConnectSelectedDevice(int stream) {
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
  _devInfo* device = DeviceTreeBase::DeviceOf(item);
  if (!device || device->session) return;
  if (!sessions_.ConnectDeviceEntry(device)) return;
  for (int i = 0; i < item->childCount(); ++i) {
    if (_ChnlInfo* channel = DeviceTreeBase::ChannelOf(item->child(i))) {
      channel->session = device->session;
      channel->stream = static_cast<std::uint8_t>(stream);
      if (map_.title_videos) map_.title_videos(channel->id);
    }
  }
  tree->UpdateItemStates();
}

void LivePreview::OnConnectMainStream() { ConnectSelectedDevice(0); }

void LivePreview::OnDisconnectDevice() {
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  _devInfo* device = tree ? DeviceTreeBase::DeviceOf(tree->currentItem()) : nullptr;
  if (device) DisconnectDeviceEntry(*device);
}

void LivePreview::DisconnectDeviceEntry(_devInfo& device) {
  devices_with_lost_streams_.erase(device.id);
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  DisconnectHooks hooks;
  hooks.release_windows = [this](_ChnlInfo& channel) {
    // The channel's map video window hides; its own session keeps playing.
    if (map_.hide_videos) map_.hide_videos(channel.id);
    for (int i = 0; i < VideoGrid::kWindows; ++i) {
      CDlgVideoOutput* window = grid_.VideoWindow(i);
      if (!window) continue;
      const bool shows = window->ChannelKey() == channel.id ||
                         (channel.live_session && window->Session() == channel.live_session);
      if (!shows) continue;
      if (window->IsRecording()) window->StopRecord();
      window->ClearWindow();
    }
    channel.live_session = nullptr;
    channel.window = nullptr;
  };
  hooks.refresh_device_node = [tree](_devInfo& entry) {
    if (!tree) return;
    if (QTreeWidgetItem* item = tree->FindItem(kItemDevice, entry.id))
      tree->UpdateBranchStates(item, kItemDevice);
  };
  hooks.reload_tree = [this] { directory_.ReloadDeviceTree(); };
  // A device that no longer answers may keep its end waiting for seconds.
  hooks.end_session = [this](DeviceSession* session) { sessions_.Connector().EndSession(session); };
  DisconnectDevice(directory_.Lists(), device, hooks);
}

void LivePreview::OnConnectSubStream() { ConnectSelectedDevice(1); }

void LivePreview::ChooseChannelStream(int stream) {
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
  _ChnlInfo* channel = DeviceTreeBase::ChannelOf(item);
  if (!channel) return;
  const std::uint8_t previous = channel->stream;
  channel->stream = static_cast<std::uint8_t>(stream);
  if (!channel->device || !channel->device->session) return;
  const std::int32_t id = channel->id;
  if (grid_.ReleaseWindowOfChannel(id) == 1) {
    channel->stream = previous;  // the channel records
    return;
  }
  // Releasing the window rebuilt the tree: find the channel's item again.
  QTreeWidgetItem* again = tree->FindItem(kItemChannel, id);
  if (!again) return;
  tree->SetCurrentActionItem(again);
  PreviewTreeItem(kItemChannel);
}

void LivePreview::OnChannelMainStream() { ChooseChannelStream(0); }
void LivePreview::OnChannelSubStream() { ChooseChannelStream(1); }

void LivePreview::OnProjectConnectAll(int command) {
  static const char* const kTexts[] = {"连接该工程下所有设备", "断开该工程下所有设备", "启动该工程下所有设备录像",
                                       "停止该工程下所有设备录像", "连接该区域所有设备", "断开该区域所有设备",
                                       "启动该区域所有设备录像", "停止该区域所有设备录像"};
  if (command < kCmdProjectConnectAll || command > kCmdAreaStopRecordAll) return;
  ui::MessageBox(window_, QString::fromUtf8(kTexts[command - kCmdProjectConnectAll]), kTitle);
}

// --- Selection in step with the tree --------------------------------------------

void LivePreview::SelectWindowOfChannel(int channel_id) {
  // Only the tree of the current mode steers the selection.
  if (group_page_mode_) return;
  CDoubleClkTreeCtrl* tree = directory_.DeviceTree();
  if (!tree || !tree->isVisible()) return;
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    if (grid_.VideoWindow(i)->ChannelKey() != channel_id) continue;
    if (i == grid_.CurrentWindow()) return;
    const int previous = grid_.CurrentWindow();
    grid_.SetCurrentWindow(i);
    grid_.VideoWindow(previous)->update();
    grid_.VideoWindow(i)->update();
    return;
  }
}

// --- Automatic sequence -------------------------------------------------------------

void LivePreview::OnAutoSequence() {
  sequence_timer_->stop();
  sequence_next_ = 0;
  AutoSequenceStep();
  if (sequence_flag_) sequence_timer_->start(kSequenceIntervalMs);
}

void LivePreview::AutoSequenceStep() {
  if (!sequence_flag_) {
    sequence_timer_->stop();
    return;
  }
  // The next window that holds a session; idle windows are passed over.
  for (int k = 0; k < VideoGrid::kWindows; ++k) {
    const int i = (sequence_next_ + k) % VideoGrid::kWindows;
    if (!grid_.VideoWindow(i)->Session()) continue;
    grid_.ShowAlone(i);
    sequence_next_ = (i + 1) % VideoGrid::kWindows;
    return;
  }
}

// --- Lost streams ---------------------------------------------------------------------

QString LivePreview::DeviceLabel(const _devInfo& device) {
  return QString::fromStdString(DeviceNameAndAddress(device));
}

void LivePreview::OnStreamState(const DeviceSession* session, int channel, bool lost) {
  _devInfo* device = directory_.FindDeviceBySession(session);
  if (!device || !device->session) return;  // ended meanwhile
  // The session's own state decides: a late report of a loss that already
  // ended changes nothing.
  const bool device_lost = device->session->HasLostStream();
  const QString text = context_.GetLangText("IDS_STREAM_LOST_RECONNECTING");
  for (int i = 0; i < VideoGrid::kWindows; ++i) {
    CDlgVideoOutput* window = grid_.VideoWindow(i);
    if (!window || window->Session() != session || window->ChannelNumber() != channel) continue;
    window->SetStreamLost(lost && device_lost, text);
  }
  if (CDoubleClkTreeCtrl* tree = directory_.DeviceTree()) tree->UpdateItemStates();

  const bool was_lost = devices_with_lost_streams_.count(device->id) != 0;
  if (device_lost == was_lost) return;
  // A device that shows no channel (connected for its alarms) is told
  // about as a device, one that shows channels by its streams.
  bool shows_channels = false;
  for (int ch = 0; ch < device->session->GetChannelCount() && !shows_channels; ++ch)
    shows_channels = device->session->IsLive(ch);
  const char* what = shows_channels ? (device_lost ? "IDS_DEVICE_STREAM_LOST" : "IDS_DEVICE_STREAM_BACK")
                                    : (device_lost ? "IDS_DEVICE_NOT_ANSWERING" : "IDS_DEVICE_ANSWERS_AGAIN");
  if (device_lost)
    devices_with_lost_streams_.insert(device->id);
  else
    devices_with_lost_streams_.erase(device->id);
  const QString label = DeviceLabel(*device);
  launcher_.ShowNotice(QString::fromStdString(palomer::devices::DeviceNotice(palomer::devices::LocalTimeNow(),
                                                                   context_.GetLangText("IDS_DEVICE").toStdString(),
                                                                   label.toStdString(),
                                                                   context_.GetLangText(what).toStdString())));
  context_.Log().Write(context_.GetLangText(what).toStdString(), label.toStdString(), context_.CurrentUser().USERNAME);
}

}  // namespace palomer

// The main window's live preview control: which channel each of the 64
// live-view windows shows and how channels get there (double-click and
// drag from the device tree, drops of user groups, the saved window
// assignment at start-up), the device tree's context menu with the stream
// choice, the toolbar's record-all and sound buttons, the automatic
// sequence, and keeping the tree selection and the selected window in step.
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "core/users/app_context.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/device_tree/entry_sessions.h"
#include "core/base/le_bytes.h"
#include "core/live_view/dlg_video_output.h"
#include "core/main_window/main_window.h"
#include "core/device_tree/page_device.h"
#include "core/emap/emap_services.h"
#include "devices/device_connection.h"
#include "devices/device_session.h"
#include "ui/colour_button.h"
#include "ui/menu_resources.h"
#include "ui/message_box.h"

using palomer::_AreaInfo;
using palomer::_ChnlInfo;
using palomer::_devInfo;
using palomer::DeviceTreeBase;

namespace {

const QString kTitle = QStringLiteral("Palomer");

// Channels of the group page below this identifier are real channels.
constexpr int kLargestChannelId = 16000;
constexpr int kSequenceIntervalMs = 3000;

// "<display>_ChNN": a window's caption while a channel is assigned to it.
QString AssignedCaption(const _devInfo& device, const _ChnlInfo& channel) {
  // Channel numbers count from 0 but are shown from 1 with at least two digits: channel 0 of
  // "Gate" gives "Gate_Ch01", channel 11 gives "Gate_Ch12".
  return QStringLiteral("%1_Ch%2")
      .arg(palomer::DeviceText(device.display))
      .arg(channel.channel + 1, 2, 10, QLatin1Char('0'));
}

}  // namespace

// What the device page asks of the main window.
class CBrenvikDlg::PageHost : public palomer::DevicePageHost {
 public:
  explicit PageHost(CBrenvikDlg* dlg) : dlg_(dlg) {}
  int PreviewTreeItem(int kind) override { return dlg_->PreviewTreeItem(kind); }
  void SelectWindowOfChannel(int channel_id) override { dlg_->SelectWindowOfChannel(channel_id); }
  bool AutoSequenceFlag() const override { return dlg_->AutoSequenceFlag(); }
  void SetAutoSequenceFlag(bool on) override { dlg_->SetAutoSequenceFlag(on); }
  void PostAutoSequence() override {
    // The call is queued, so the sequence starts only after the page's current handler has
    // returned. The window is the context object, so the call is dropped if the window is gone by
    // then.
    QMetaObject::invokeMethod(dlg_, [d = dlg_] { d->OnAutoSequence(); }, Qt::QueuedConnection);
  }
  QString LangText(const char* key) const override { return dlg_->GetLangText(key); }

 private:
  CBrenvikDlg* dlg_;
};

// --- Building the device page ----------------------------------------------

CPageDevice* CBrenvikDlg::CreateDevicePage(QWidget* parent) {
  auto* page = new CPageDevice(1.0, 1.0, parent);
  directory_->SetDevicePage(page);
  page_host_ = std::make_unique<PageHost>(this);
  // The host is set before OnInitDialog, so the page has it throughout its set-up.
  page->SetHost(page_host_.get());
  page->OnInitDialog(QSize(screen_width_, screen_height_));
  CDoubleClkTreeCtrl* tree = page->Tree();
  tree->SetLists(&lists_.areas, &lists_.devices, &lists_.channels);
  // A drop is handled through the event queue, after the tree has finished its own drop handling,
  // because the preview may wait for a connection and reloads the tree. The context menu signal
  // needs no such delay.
  connect(tree, &CDoubleClkTreeCtrl::treeDrop, this,
          [this](std::uint32_t point, int kind) { OnDropTreeItem(point, kind); }, Qt::QueuedConnection);
  connect(tree, &CDoubleClkTreeCtrl::contextMenuAt, this, [this](const QPoint& at) { OnContextMenu(at); });
  // The timer exists only from here on. The stopping functions test for null for that reason,
  // whereas OnAutoSequence and AutoSequenceStep require that the page has been created.
  sequence_timer_ = new QTimer(this);
  connect(sequence_timer_, &QTimer::timeout, this, [this] { AutoSequenceStep(); });
  return page;
}

// Switching on only sets the flag; the timer starts in OnAutoSequence. Switching off stops the
// timer at once.
void CBrenvikDlg::SetAutoSequenceFlag(bool on) {
  sequence_flag_ = on;
  if (!on && sequence_timer_) sequence_timer_->stop();
}

// This can be false while the flag is on, namely between setting the flag and the run of the
// queued OnAutoSequence.
bool CBrenvikDlg::AutoSequenceRunning() const { return sequence_timer_ && sequence_timer_->isActive(); }

void CBrenvikDlg::StopLivePreviewWorkers() {
  // The flag is cleared as well as the timer, so that an OnAutoSequence still in the queue does
  // not start the timer again.
  sequence_flag_ = false;
  if (sequence_timer_) sequence_timer_->stop();
  if (CDoubleClkTreeCtrl* tree = directory_->DeviceTree()) tree->StopReachabilityThread();
}

// --- Window assignment ----------------------------------------------------------

int CBrenvikDlg::AssignWindow(int* start, const QString& caption, int channel_id) {
  // Reserves a window for the channel without starting any picture; OpenChannelWindows does that
  // afterwards. Returns 1 when a window already has the channel, 0 when a free one took it and -1
  // when none is free from *start on. With *start at 2, windows 2 and 3 taken and 4 free, the
  // channel goes to 4 and *start ends at 5, ready for the next channel.
  for (;;) {
    if (!start || *start < 0 || *start >= kVideoWindows) return -1;
    // Already shown: that window becomes the selected one.
    for (int i = 0; i < kVideoWindows; ++i) {
      // The search covers the windows before *start too, so a channel that already has a window is
      // not given a second one. *start stays where it is in that case.
      CDlgVideoOutput* shown = grid_->VideoWindow(i);
      if (shown->ChannelKey() != channel_id) continue;
      const int previous = grid_->CurrentWindow();
      grid_->SetCurrentWindow(i);
      shown->SetCaption(caption);
      shown->update();
      grid_->VideoWindow(*start)->update();
      grid_->VideoWindow(previous)->update();
      return 1;
    }
    CDlgVideoOutput* target = grid_->VideoWindow(*start);
    // A key of -1 marks a free window. An occupied one is left alone and the loop goes on to the
    // next.
    if (target->ChannelKey() == -1) {
      target->SetChannelKey(channel_id);
      // The window losing the selection has to be looked up before SetCurrentWindow changes the
      // answer. update() only schedules the repaint, so it is drawn with the new selection.
      grid_->VideoWindow(grid_->CurrentWindow())->update();
      grid_->SetCurrentWindow(*start);
      target->update();
      ++*start;
      return 0;
    }
    ++*start;
  }
}

int CBrenvikDlg::AssignWindowChecked(int* start, const QString& caption, int channel_id) {
  return AssignWindow(start, caption, channel_id);
}

// --- Opening the windows of a channel --------------------------------------------

bool CBrenvikDlg::IsScheduleRecorded(const _devInfo& device, const _ChnlInfo& channel) const {
  // A device without a session counts as not recording.
  return device.session && device.session->IsScheduleRecording(channel.channel);
}

// Starts the picture in the windows that AssignWindow reserved for this channel. The variant
// decides which caption, log line and channel fields follow from the result.
void CBrenvikDlg::OpenChannelWindows(_devInfo& device, _ChnlInfo& channel, PreviewVariant variant) {
  const std::string& user = device.user;
  const std::string& password = device.password;
  const QString name = palomer::DeviceText(channel.name);
  const std::string user_name = app_.CurrentUser().USERNAME;
  for (int i = 0; i < kVideoWindows; ++i) {
    CDlgVideoOutput* window = grid_->VideoWindow(i);
    // A window that already has a session is passed over, so a repeated call does not restart a
    // running picture. If no window was free for the channel, none has its key and the loop does
    // nothing.
    if (window->ChannelKey() != channel.id || window->Session() != nullptr) continue;
    channel.session = device.session;
    window->SetChannelKey(channel.id);
    // 0 means started; a missing session is treated as a failed start with -1.
    const int result =
        device.session ? window->StartChannel(device.session, channel.channel, channel.stream, user, password) : -1;
    const bool ok = result == 0;
    QString caption = name;
    switch (variant) {
      case PreviewVariant::kTreeChannel:
      case PreviewVariant::kTreeDevice:
        if (ok) {
          // Only a preview of a single channel records its window in the channel and adds the "R"
          // mark for a scheduled recording; a whole-device preview leaves channel.window
          // unchanged.
          if (variant == PreviewVariant::kTreeChannel) {
            channel.window = window;
            if (IsScheduleRecorded(device, channel)) caption += QStringLiteral("   R");
          }
          last_preview_ok_ = 1;
          log_subject_ = DeviceLabel(device);
          log_.Write(QStringLiteral("Preview Success Chn%1 Connect").arg(channel.channel + 1).toStdString(),
                     log_subject_.toStdString(), user_name);
        } else {
          if (variant == PreviewVariant::kTreeChannel) channel.window = nullptr;
          last_preview_ok_ = 0;
          log_.Write("Preview Faile", "System", user_name);
        }
        window->SetCaption(caption);
        break;
      case PreviewVariant::kDrop:
        if (ok) {
          channel.window = window;
          if (IsScheduleRecorded(device, channel)) caption += QStringLiteral("   R");
          last_preview_ok_ = 1;
          log_subject_ = DeviceLabel(device);
          log_.Write((GetLangText("IDS_PREVIEW") + QStringLiteral("Chn%1").arg(channel.channel + 1)).toStdString(),
                     log_subject_.toStdString(), user_name);
        } else {
          // A failed drop writes no log line and leaves channel.window as it was, unlike a failed
          // preview of a tree channel, which clears it.
          last_preview_ok_ = 0;
        }
        window->SetCaption(caption);
        break;
      case PreviewVariant::kStartUp:
        // At start-up nothing is logged, and a failure leaves the window's caption unchanged.
        if (ok) window->SetCaption(caption);
        break;
    }
    // DisconnectDeviceEntry later compares this with the sessions of the windows to find those it
    // must clear.
    channel.live_session = device.session;
  }
}

// --- Previews from the device tree -------------------------------------------

void CBrenvikDlg::EnterDevicePageMode() {
  // Windows are closed only when coming from the group page; a further preview in device mode
  // keeps the pictures already running.
  if (group_page_mode_) grid_->CloseEveryWindow();
  group_page_mode_ = false;
  lists_.device_page_mode = true;
}

// Returns 0 after a preview or when there is no channel or device, 2 when a tree preview found the
// channel already in a window and -2 when the device could not be connected.
int CBrenvikDlg::PreviewChannel(_ChnlInfo* channel, int target, PreviewVariant variant) {
  _devInfo* device = channel ? channel->device : nullptr;
  if (!channel || !device) return 0;
  const QString caption = AssignedCaption(*device, *channel);
  // The connection comes before the window is reserved, so a failed login leaves the grid without
  // a reserved but empty window.
  if (!device->session && !ConnectDeviceEntry(device)) return -2;
  int start = target;
  int result = 0;
  if (variant == PreviewVariant::kDrop) {
    AssignWindow(&start, caption, channel->id);
  } else if (AssignWindowChecked(&start, caption, channel->id) == 1) {
    result = 2;
  }
  // This is also needed when the channel already had a window, since that window may be reserved
  // but have no session yet.
  OpenChannelWindows(*device, *channel, variant);
  directory_->ReloadDeviceTree();
  return result;
}

int CBrenvikDlg::PreviewDevice(QTreeWidgetItem* device_item, int target, PreviewVariant variant) {
  _devInfo* device = DeviceTreeBase::DeviceOf(device_item);
  if (!device) return 0;
  // The position is carried from channel to channel: with target 4 and free windows from there on,
  // three channels fill 4, 5 and 6. Once it reaches kVideoWindows, further channels without a
  // window are not shown.
  int start = target;
  for (int i = 0; i < device_item->childCount(); ++i) {
    _ChnlInfo* channel = DeviceTreeBase::ChannelOf(device_item->child(i));
    if (!channel) continue;
    AssignWindow(&start, AssignedCaption(*device, *channel), channel->id);
    if (!device->session && !ConnectDeviceEntry(device)) return -2;
    OpenChannelWindows(*device, *channel, variant);
  }
  // The reload waits until the loop is done, because the loop walks the children of a tree item
  // that a rebuild could replace.
  directory_->ReloadDeviceTree();
  return 0;
}

int CBrenvikDlg::PreviewTreeItem(int kind) {
  if (grid_->CurrentWindow() < 0 || grid_->CurrentWindow() >= kVideoWindows) return -1;
  // The target is read before the mode change, so closing the windows of the group page cannot
  // alter which one is used.
  const int target = grid_->CurrentWindow();
  EnterDevicePageMode();
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  if (!tree) return 0;
  if (kind == palomer::kItemChannel) {
    // The tree may have been rebuilt since the page acted: read the entry now.
    return PreviewChannel(tree->GetCurrentChannel(), target, PreviewVariant::kTreeChannel);
  }
  if (kind == palomer::kItemDevice) {
    QTreeWidgetItem* item = tree->CurrentActionItem();
    return DeviceTreeBase::DeviceOf(item) ? PreviewDevice(item, target, PreviewVariant::kTreeDevice) : 0;
  }
  return 0;
}

int CBrenvikDlg::WindowAtScreenPoint(const QPoint& screen) const {
  int found = -1;
  for (int i = 0; i < kVideoWindows; ++i) {
    const CDlgVideoOutput* window = grid_->VideoWindow(i);
    // Hidden windows are skipped because their rectangles can still contain the point. If several
    // visible ones contain it, the highest index wins.
    if (window->isVisible() && window->rect().contains(window->mapFromGlobal(screen))) found = i;
  }
  return found;
}

int CBrenvikDlg::OnDropTreeItem(std::uint32_t packed_point, int kind) {
  const int target = WindowAtScreenPoint(CDoubleClkTreeCtrl::UnpackDropPoint(packed_point));
  // A drop outside the windows returns before the mode changes, so a missed drop does not close
  // the group page's pictures.
  if (target < 0) return -1;
  EnterDevicePageMode();
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  if (!tree) return 0;
  if (kind == palomer::kItemChannel) return PreviewChannel(tree->GetCurrentChannel(), target, PreviewVariant::kDrop);
  if (kind == palomer::kItemDevice) {
    QTreeWidgetItem* item = tree->CurrentActionItem();
    return DeviceTreeBase::DeviceOf(item) ? PreviewDevice(item, target, PreviewVariant::kDrop) : 0;
  }
  return 0;
}

// --- Saved assignments and groups -------------------------------------------------

void CBrenvikDlg::StartAssignedChannels() {
  // Restores the saved assignment. Windows saved with -1 are skipped, and so are channels that can
  // no longer be found or have no device.
  for (int i = 0; i < kVideoWindows; ++i) {
    const int id = lists_.windows[static_cast<std::size_t>(i)].channel_id;
    if (id == -1) continue;
    _ChnlInfo* channel = directory_->FindChannelByKey(id);
    if (!channel || !channel->device) continue;
    _devInfo* device = channel->device;
    const QString caption = AssignedCaption(*device, *channel);
    // In order, each on its device's worker; the rest wait for the one before.
    if (!device->session && !ConnectDeviceEntry(device)) return;  // the rest are not started
    // The saved window is only the first choice: if window 3 is already taken by another channel,
    // AssignWindow goes on to 4 and beyond.
    int start = i;
    AssignWindow(&start, caption, channel->id);
    if (device->session) {
      OpenChannelWindows(*device, *channel, PreviewVariant::kStartUp);
      emap_->HideVideosOfChannel(channel->id);
      directory_->ReloadDeviceTree();
    }
  }
}

int CBrenvikDlg::OnDropGroupItem(std::uint32_t packed_point, int kind, _AreaInfo* group, _ChnlInfo* channel) {
  int target = WindowAtScreenPoint(CDoubleClkTreeCtrl::UnpackDropPoint(packed_point));
  if (target < 0) return -1;
  // In either mode a group drop begins by emptying the whole grid, so pictures and reservations of
  // an earlier drop do not remain.
  if (group_page_mode_ || lists_.device_page_mode) grid_->CloseEveryWindow();
  group_page_mode_ = true;
  lists_.device_page_mode = false;
  // Sets only the key and the caption; no session is opened here. It reads c.device, so both
  // callers test that pointer first.
  auto place = [this](int index, _ChnlInfo& c) {
    CDlgVideoOutput* window = grid_->VideoWindow(index);
    window->SetChannelKey(c.id);
    window->SetCaption(AssignedCaption(*c.device, c));
  };
  if (kind == palomer::kItemChannel) {
    if (channel && channel->device) place(target, *channel);
    return 0;
  }
  if (kind == palomer::kItemGroup && group) {
    // The stored count is forced into 0 to 16: -1 gives 0 and 20 gives 16, so no more than sixteen
    // identifiers are read.
    const int count = std::min<int>(std::max(group->count, 0), 16);
    for (int k = 0; k < count && target < kVideoWindows; ++k) {
      _ChnlInfo* c = directory_->FindChannelByKey(group->channel_ids[k]);
      if (!c || !c->device) continue;
      // The target moves on only when a channel is placed, so an unknown identifier leaves no gap:
      // a group of known, unknown, known dropped on window 5 fills 5 and 6.
      place(target++, *c);
    }
  }
  return 0;
}

void CBrenvikDlg::OnGroupPreview() {
  // The grid must be emptied first, because AssignWindow passes over occupied windows and would
  // move the saved channels to other places.
  grid_->CloseEveryWindow();
  if (CDoubleClkTreeCtrl* tree = directory_->DeviceTree()) tree->RebuildTree();
  StartAssignedChannels();
}

// --- The device tree's context menu ---------------------------------------------

QMenu* CBrenvikDlg::PrepareTreeContextMenu(const QPoint& screen) {
  // Prepares the menu without opening it, and returns null when the point is not over a device or
  // channel item of the visible tree or when the menu lacks the entries it needs.
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  if (!tree || !directory_->DevicePage()->isVisible() || !tree->GetPopupMenu()) return nullptr;
  const QPoint at = tree->viewport()->mapFromGlobal(screen);
  if (!tree->viewport()->rect().contains(at)) return nullptr;
  QTreeWidgetItem* item = tree->itemAt(at);
  if (!item) return nullptr;
  // The commands of this menu act on the tree's current item, so the item under the pointer has to
  // become the current one before a command runs.
  tree->setCurrentItem(item);
  const QList<QAction*> popups = tree->GetPopupMenu()->actions();
  // Submenus are picked by position, 2 for a device and 3 for a channel, so the order in the menu
  // resource matters. A position past the end gives null.
  auto popup = [&](int pos) -> QMenu* { return pos < popups.size() ? popups[pos]->menu() : nullptr; };
  auto set = [&](QMenu* menu, int pos, int command, const char* key) -> QAction* {
    const QList<QAction*> items = menu->actions();
    if (pos >= items.size()) return nullptr;
    items[pos]->setData(command);
    items[pos]->setText(GetLangText(key));
    // The same actions serve every opening of the menu, so a tick left from the last channel has
    // to be removed.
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
    // Connecting is offered only without a session and disconnecting only with one, so exactly one
    // of the two is available.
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
    // Both entries are needed, as the code below uses them without a further test.
    if (!main_stream || !sub_stream) return nullptr;
    main_stream->setCheckable(true);
    sub_stream->setCheckable(true);
    // A channel with a single stream shows the main stream ticked, whatever channel->stream holds,
    // and offers no choice.
    if (channel->single_stream == 1) {
      main_stream->setEnabled(false);
      sub_stream->setEnabled(false);
      main_stream->setChecked(true);
    } else {
      // Enabling is set explicitly because a single-stream channel shown earlier may have disabled
      // these same actions.
      main_stream->setEnabled(true);
      sub_stream->setEnabled(true);
      (channel->stream == 0 ? main_stream : sub_stream)->setChecked(true);
    }
    return menu;
  }
  return nullptr;
}

void CBrenvikDlg::OnContextMenu(const QPoint& screen) {
  QMenu* menu = PrepareTreeContextMenu(screen);
  if (!menu) return;
  // exec waits until the menu closes and gives null when it was dismissed without a choice.
  if (QAction* chosen = menu->exec(screen)) OnTreeCommand(palomer::ui::MenuItemId(chosen));
}

void CBrenvikDlg::OnTreeCommand(int command) {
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

void CBrenvikDlg::ConnectSelectedDevice(int stream) {
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
  _devInfo* device = DeviceTreeBase::DeviceOf(item);
  // A connected device is left alone, so a stream chosen here cannot change channels already in
  // use.
  if (!device || device->session) return;
  if (!ConnectDeviceEntry(device)) return;
  for (int i = 0; i < item->childCount(); ++i) {
    if (_ChnlInfo* channel = DeviceTreeBase::ChannelOf(item->child(i))) {
      // This prepares the channels but opens no window. The stream, 0 for main and 1 for sub, is
      // what OpenChannelWindows passes on at the next preview.
      channel->session = device->session;
      channel->stream = static_cast<std::uint8_t>(stream);
      emap_->TitleVideosOfChannel(channel->id);
    }
  }
  tree->UpdateItemStates();
}

void CBrenvikDlg::OnConnectMainStream() { ConnectSelectedDevice(0); }

void CBrenvikDlg::OnDisconnectDevice() {
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  _devInfo* device = tree ? DeviceTreeBase::DeviceOf(tree->currentItem()) : nullptr;
  if (device) DisconnectDeviceEntry(*device);
}

void CBrenvikDlg::DisconnectDeviceEntry(_devInfo& device) {
  devices_with_lost_streams_.erase(device.id);
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  // DisconnectDevice does the work on the lists and calls these hooks for what concerns the
  // windows, the map and the tree.
  palomer::DisconnectHooks hooks;
  hooks.release_windows = [this](_ChnlInfo& channel) {
    // The channel's map video window hides; its own session keeps playing.
    emap_->HideVideosOfChannel(channel.id);
    for (int i = 0; i < kVideoWindows; ++i) {
      CDlgVideoOutput* window = grid_->VideoWindow(i);
      if (!window) continue;
      // A window belongs to the channel by its key or by the session it plays. The null test
      // matters: without it a channel with no live session would match each idle window, whose
      // session is null as well.
      const bool shows = window->ChannelKey() == channel.id ||
                         (channel.live_session && window->Session() == channel.live_session);
      if (!shows) continue;
      // A running recording is ended before the window is cleared.
      if (window->IsRecording()) window->StopRecord();
      window->ClearWindow();
    }
    channel.live_session = nullptr;
    channel.window = nullptr;
  };
  hooks.refresh_device_node = [tree](_devInfo& entry) {
    if (!tree) return;
    if (QTreeWidgetItem* item = tree->FindItem(palomer::kItemDevice, entry.id))
      tree->UpdateBranchStates(item, palomer::kItemDevice);
  };
  hooks.reload_tree = [this] { directory_->ReloadDeviceTree(); };
  palomer::DisconnectDevice(lists_, device, hooks);
}

void CBrenvikDlg::OnConnectSubStream() { ConnectSelectedDevice(1); }

void CBrenvikDlg::ChooseChannelStream(int stream) {
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
  _ChnlInfo* channel = DeviceTreeBase::ChannelOf(item);
  if (!channel) return;
  // Kept so that the choice can be undone when the window cannot be released.
  const std::uint8_t previous = channel->stream;
  channel->stream = static_cast<std::uint8_t>(stream);
  // Without a connected device the choice is only stored and takes effect at the next preview.
  if (!channel->device || !channel->device->session) return;
  // The number is copied because the item found above does not survive the rebuild, and the new
  // one is looked up by it.
  const std::int32_t id = channel->id;
  if (grid_->ReleaseWindowOfChannel(id) == 1) {
    channel->stream = previous;  // the channel records
    return;
  }
  // Releasing the window rebuilt the tree: find the channel's item again.
  QTreeWidgetItem* again = tree->FindItem(palomer::kItemChannel, id);
  if (!again) return;
  // PreviewTreeItem takes its channel from the tree, not from an argument, so the tree must point
  // at the new item first. The picture then opens with the new stream, starting from the selected
  // window.
  tree->SetCurrentActionItem(again);
  PreviewTreeItem(palomer::kItemChannel);
}

void CBrenvikDlg::OnChannelMainStream() { ChooseChannelStream(0); }
void CBrenvikDlg::OnChannelSubStream() { ChooseChannelStream(1); }

void CBrenvikDlg::OnProjectConnectAll(int command) {
  // The texts stand in the order of the command numbers, as the distance from the first command is
  // the index; a new command needs its text at the same place.
  static const char* const kTexts[] = {"连接该工程下所有设备", "断开该工程下所有设备", "启动该工程下所有设备录像",
                                       "停止该工程下所有设备录像", "连接该区域所有设备", "断开该区域所有设备",
                                       "启动该区域所有设备录像", "停止该区域所有设备录像"};
  if (command < kCmdProjectConnectAll || command > kCmdAreaStopRecordAll) return;
  palomer::ui::MessageBox(this, QString::fromUtf8(kTexts[command - kCmdProjectConnectAll]), kTitle);
}

// --- Toolbar: record all, sound -----------------------------------------------------

void CBrenvikDlg::OnRecordAll() { grid_->RecordAll(); }

void CBrenvikDlg::OnSoundToggle() { grid_->ToggleSound(); }

// --- Selection in step with the tree --------------------------------------------

void CBrenvikDlg::SelectWindowOfChannel(int channel_id) {
  // Only the tree of the current mode steers the selection.
  if (group_page_mode_) return;
  CDoubleClkTreeCtrl* tree = directory_->DeviceTree();
  // A hidden tree does not move the selection.
  if (!tree || !tree->isVisible()) return;
  for (int i = 0; i < kVideoWindows; ++i) {
    if (grid_->VideoWindow(i)->ChannelKey() != channel_id) continue;
    // The window is already selected, so nothing needs repainting.
    if (i == grid_->CurrentWindow()) return;
    const int previous = grid_->CurrentWindow();
    grid_->SetCurrentWindow(i);
    grid_->VideoWindow(previous)->update();
    grid_->VideoWindow(i)->update();
    return;
  }
}

// --- Automatic sequence -------------------------------------------------------------

void CBrenvikDlg::OnAutoSequence() {
  // Starts over from window 0. The first step is made at once rather than one interval later, and
  // the timer starts only if the flag is still on.
  sequence_timer_->stop();
  sequence_next_ = 0;
  AutoSequenceStep();
  if (sequence_flag_) sequence_timer_->start(kSequenceIntervalMs);
}

void CBrenvikDlg::AutoSequenceStep() {
  // The flag is read again on each tick, so clearing it is enough to end the sequence.
  if (!sequence_flag_) {
    sequence_timer_->stop();
    return;
  }
  // The next window that holds a session; idle windows are passed over.
  for (int k = 0; k < kVideoWindows; ++k) {
    // The search begins at the remembered position and wraps round: with 64 windows and
    // sequence_next_ at 63 it tries 63, 0, 1 and so on. If no window holds a session, the view and
    // the position stay as they are and the timer keeps running.
    const int i = (sequence_next_ + k) % kVideoWindows;
    if (!grid_->VideoWindow(i)->Session()) continue;
    grid_->ShowAlone(i);
    // The next tick begins after the window just shown, so that one comes up again only after the
    // others with a session.
    sequence_next_ = (i + 1) % kVideoWindows;
    return;
  }
}

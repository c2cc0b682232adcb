// LivePreview: the live preview control of the main window's grid: which
// channel each of the 64 live-view windows shows and how channels get there
// (double-click and drag from the device tree, drops of user groups, the
// saved window assignment at start-up and after a loaded configuration),
// the device tree's context menu with the stream choice and the device's
// connect and disconnect, the automatic sequence, keeping the tree
// selection and the selected window in step, and what a lost stream does to
// the windows, the tree, the notice list and the log. It is the device
// page's host. The marks' video windows of the electronic map, which lives
// above this folder, come in as calls. Window's thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "core/device_tree/page_device.h"

class CDoubleClkTreeCtrl;
class QMenu;
class QSize;
class QTimer;
class QTreeWidgetItem;
class QWidget;

namespace palomer {

class ConnectQueue;
class DeviceListDirectory;
class DeviceSession;
class OperatorContext;
class SessionConnector;
class VideoGrid;
class WindowLauncher;
struct _AreaInfo;
struct _ChnlInfo;
struct _devInfo;

class LivePreview : public QObject, public DevicePageHost {
 public:
  // Commands of the device tree's context menu.
  enum Command {
    kCmdProjectConnectAll = 861,  // 861-868: project and area commands
    kCmdAreaStopRecordAll = 868,
    kCmdConnectMainStream = 869,
    kCmdDisconnectDevice = 870,
    kCmdConnectSubStream = 32914,
    kCmdChannelMainStream = 32900,
    kCmdChannelSubStream = 32901,
  };

  struct Hosts {
    const OperatorContext& context;
    DeviceListDirectory& directory;
    VideoGrid& grid;
    SessionConnector& sessions;
    WindowLauncher& launcher;
  };
  // What the electronic map does with the video windows of a channel's marks.
  struct MapCalls {
    std::function<void(int channel_id)> hide_videos;
    std::function<void(int channel_id)> title_videos;
  };

  // `window` is the main window: the parent of the control's message boxes.
  LivePreview(const Hosts& hosts, QWidget* window, MapCalls map);
  ~LivePreview() override;

  // Stops the sequence, the tree's reachability thread and the start of
  // the saved window assignment: its wait ends at once, no further device
  // is connected for it, and the connects under way end by themselves.
  void StopWorkers();

  // The device page's host: shows what the device tree's current item names
  // in the selected window on: kind 2 all channels of a device, kind 4 one
  // channel. 0 done, 2 the channel was already shown, -1 no selected window,
  // -2 the device could not be connected.
  int PreviewTreeItem(int kind) override;
  // Selects the first window that shows the channel (device page's tree).
  void SelectWindowOfChannel(int channel_id) override;
  // The automatic sequence: each window with a session shown alone for
  // three seconds. Clearing the flag stops the sequence where it is.
  bool AutoSequenceFlag() const override { return sequence_flag_; }
  void SetAutoSequenceFlag(bool on) override;
  void PostAutoSequence() override;
  QString LangText(const char* key) const override;
  void OnAutoSequence();
  bool AutoSequenceRunning() const;

  // Puts the channels of the saved window assignment into their windows,
  // then connects their devices side by side (ConnectQueue), handling
  // events meanwhile, and starts each device's windows as it answers. A
  // device that cannot be connected is told once; its windows keep their
  // channels and captions. Returns when every device has answered or been
  // given up, or at once when StopWorkers is called.
  void StartAssignedChannels();
  // Puts a channel into the first free window from *start on (0), or
  // selects the window that already shows it (1); -1 past the last window.
  int AssignWindow(int* start, const QString& caption, int channel_id);
  int AssignWindowChecked(int* start, const QString& caption, int channel_id);
  // A device (2) or channel (4) of the device tree dropped at a screen
  // point (packed x high, y low); -1 when no window is there.
  int OnDropTreeItem(std::uint32_t packed_point, int kind) override;
  // A user group (1) or one of its channels (4) dropped from the group
  // tree: the windows from the drop point on get the channels; no stream
  // starts.
  int OnDropGroupItem(std::uint32_t packed_point, int kind, _AreaInfo* group, _ChnlInfo* channel);
  // A saved configuration was loaded: every window is emptied and the
  // assignment started.
  void OnGroupPreview();

  // The device tree's context menu at a screen point.
  void OnContextMenu(const QPoint& screen) override;
  // The popup OnContextMenu shows for the item at `screen` (selected now),
  // with its texts and states set; null for no item or another kind.
  QMenu* PrepareTreeContextMenu(const QPoint& screen);
  void OnTreeCommand(int command);
  void OnConnectMainStream();
  void OnConnectSubStream();
  void OnDisconnectDevice();
  void OnChannelMainStream();
  void OnChannelSubStream();
  void OnProjectConnectAll(int command);
  // Ends a device's session the way its kind ends it, after emptying the
  // live-view windows that show its channels; the tree shows it disconnected.
  void DisconnectDeviceEntry(_devInfo& device);

  // A channel stream of `session` was lost or runs again (channel -1: the
  // device's alarm connection): its windows say so, the tree shows the
  // device's state, and the notice list and the log get a line when the
  // device as a whole changes (of its streams while it shows channels,
  // else of the device answering).
  void OnStreamState(const DeviceSession* session, int channel, bool lost);
  // "<name> (<address>:<port>)": how notices and log lines name a device.
  static QString DeviceLabel(const _devInfo& device);

  int LastPreviewSucceeded() const { return last_preview_ok_; }
  // The device the last preview named: the subject of later log lines.
  const QString& CurrentLogSubject() const { return log_subject_; }
  bool DevicePageMode() const;
  bool GroupPageMode() const { return group_page_mode_; }

 private:
  enum class PreviewVariant { kTreeChannel, kTreeDevice, kDrop, kStartUp };
  bool IsScheduleRecorded(const _devInfo& device, const _ChnlInfo& channel) const;
  void OpenChannelWindows(_devInfo& device, _ChnlInfo& channel, PreviewVariant variant);
  void EnterDevicePageMode();
  int PreviewChannel(_ChnlInfo* channel, int target, PreviewVariant variant);
  int PreviewDevice(QTreeWidgetItem* device_item, int target, PreviewVariant variant);
  int WindowAtScreenPoint(const QPoint& screen) const;
  // Each channel of the saved assignment into its window (or the first free
  // one after it), with its caption; nothing starts.
  void PlaceAssignedChannels();
  // Whether a window holds the channel without showing it yet.
  bool WaitsForStart(int channel_id) const;
  // The start's entry of a device while a window of the saved assignment
  // waits for one of its channels, else null.
  _devInfo* DeviceWaitingForStart(int device_id) const;
  // Starts the windows of the saved assignment that wait for a channel of
  // the device, which has its session now.
  void StartDeviceWindows(int device_id);
  void ConnectSelectedDevice(int stream);
  void ChooseChannelStream(int stream);
  void AutoSequenceStep();

  const OperatorContext& context_;
  DeviceListDirectory& directory_;
  VideoGrid& grid_;
  SessionConnector& sessions_;
  WindowLauncher& launcher_;
  QWidget* window_;
  MapCalls map_;
  bool group_page_mode_ = false;
  int last_preview_ok_ = 0;
  QString log_subject_;
  bool start_stopped_ = false;  // the program is closing: no start connects more
  std::vector<ConnectQueue*> starts_;  // the starts under way, the innermost last
  bool sequence_flag_ = false;
  int sequence_next_ = 0;
  QTimer* sequence_timer_ = nullptr;
  std::set<int> devices_with_lost_streams_;  // device identifiers
};

}  // namespace palomer

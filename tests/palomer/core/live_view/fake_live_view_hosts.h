// Small fakes of the hosts a live-view window works with, for building
// CDlgVideoOutput without the main window: an operator with chosen rights
// whose texts are the keys themselves, a directory over lists the test
// fills, a grid of the test's windows that records what it is asked, and a
// launcher that counts the windows it was asked to open.
#pragma once

#include <QPoint>
#include <QString>
#include <cstring>
#include <string>
#include <vector>

#include "base_services/log_recorder.h"
#include "base_services/state_file.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_records.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/live_view_grid.h"
#include "core/live_view/window_launcher.h"
#include "core/users/operator_context.h"

namespace palomer::test {

// Each host interface is answered from plain members, so a test sets the state up, passes the
// object where the interface is expected, and afterwards reads the fields back. Nothing here calls
// another fake: keeping the directory's lists, the grid's windows and the operator's rights
// consistent is up to the test. Requests that would change the application are mostly reduced to a
// counter or an appended entry, with no follow-up effect. The grid holds raw window pointers it
// does not own, so they must outlive its use.
class FakeOperator : public OperatorContext {
 public:
  // The log is built from data_ rather than from the parameter, which has already been moved from
  // by then.
  FakeOperator(const std::string& name, int rights, std::string data_folder)
      : data_(std::move(data_folder)), log_(data_) {
    // A name that fills the field is cut, since the copy stops one byte short of the end of
    // USERNAME.
    std::strncpy(user_.USERNAME, name.c_str(), sizeof(user_.USERNAME) - 1);
    user_.AUTH = rights;
  }
  void SetRights(int rights) { user_.AUTH = rights; }

  const tagUSERINFO& CurrentUser() const override { return user_; }
  // Returns the granted bits within the mask, not 0 or 1: rights 6 with mask 4 gives 4, with mask
  // 1 gives 0. A mask of several bits is non-zero as soon as one of them is granted.
  int HasRight(int mask) const override { return user_.AUTH & mask; }
  QString GetLangText(std::string_view key) const override {
    // The size is passed because a string_view need not end in a zero byte.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
  }
  const std::string& DataFolder() const override { return data_; }
  // No separator is added, so the data folder must end in a slash: "/tmp/a/" gives
  // "/tmp/a/record/".
  QString GetRecordPath() const override { return QString::fromStdString(data_ + "record/"); }
  QString GetCapturePath() const override { return QString::fromStdString(data_ + "capture/"); }
  const LogRecorder& Log() const override { return log_; }
  const DriveSpace& Drives() const override { return drives_; }
  // Non-const overload beside the interface's read-only one, through which a test can alter the
  // drive the code under test sees.
  DriveSpace& Drives() { return drives_; }
  StateFileRegistry& StateFiles() const override { return state_files_; }

 private:
  tagUSERINFO user_;
  // Must stay declared above log_: members are initialised in declaration order, and log_ is
  // constructed from it.
  std::string data_;
  LogRecorder log_;
  DriveSpace drives_;  // the drive itself
  // Mutable because the const StateFiles() hands out a reference that can be modified.
  mutable StateFileRegistry state_files_;
};

class FakeDirectory : public DeviceDirectory {
 public:
  DeviceLists& Lists() override { return lists; }
  _ChnlInfo* FindChannelByKey(int key) const override {
    // A negative key, as an empty window has, finds nothing even if an entry carries that id. With
    // duplicate ids the first in list order wins. The lists keep ownership of the result.
    for (const auto& c : lists.channels)
      if (c && key >= 0 && c->id == key) return c.get();
    return nullptr;
  }
  _devInfo* FindDeviceOfChannel(const _ChnlInfo* channel) const override {
    for (const auto& d : lists.devices)
      if (d && channel && d->id == channel->device_id) return d.get();
    return nullptr;
  }
  // Shares its counter with RefreshTree, so a test sees that one of them was called but not which.
  void ReloadDeviceTree() override { ++reloads; }
  void RefreshTree(int /*kind*/) override { ++reloads; }
  void SyncTreeToSelectedWindow() override { ++syncs; }

  DeviceLists lists;
  int reloads = 0;
  int syncs = 0;
};

class FakeGrid : public LiveViewGrid {
 public:
  int CurrentWindow() const override { return current; }
  void SetCurrentWindow(int index) override { current = index; }
  CDlgVideoOutput* VideoWindow(int index) const override {
    // Any index outside the list gives null; with four windows, both -1 and 4 do.
    return index >= 0 && index < static_cast<int>(windows.size()) ? windows[static_cast<std::size_t>(index)]
                                                                    : nullptr;
  }
  CDlgVideoOutput* VideoWindowAt(const QPoint& /*global_point*/) const override { return nullptr; }
  int WindowCount() const override { return static_cast<int>(windows.size()); }
  int LastMultiWindowCount() const override { return static_cast<int>(windows.size()); }
  bool IsFullScreen() const override { return false; }
  bool IsSingleWindow() const override { return false; }
  // Shares one list with RestoreLayout, which keeps the order of mixed calls visible.
  void ShowLayout(int first, int count) override { layouts.push_back({first, count}); }
  void RestoreLayout(int count) override { layouts.push_back({-1, count}); }
  void ToggleFullScreen(int /*index*/, int /*count*/) override {}
  void ToggleMaximizeWindow(int /*index*/, int /*count*/) override {}
  void BeginDrag(int index) override {
    dragging = true;
    drag_source = index;
  }
  bool IsDragging() const override { return dragging; }
  int DragSource() const override { return drag_source; }
  // drag_source keeps its last value, so it means something only while IsDragging() is true.
  void EndDrag() override { dragging = false; }
  // Only recorded: the current window stays as it was until SetCurrentWindow is called.
  void PostVideoWindowSelect(int index) override { selects.push_back(index); }
  int SoundState() const override { return sound_state; }
  void SetSoundState(int state) override { sound_state = state; }
  void SetSoundTooltip(int /*on*/) override {}
  void WindowSoundOn(int index) override { sound_on.push_back(index); }
  void WindowSoundOff(int index) override { sound_off.push_back(index); }
  void UpdateRecordButton() override { ++record_button_updates; }

  std::vector<CDlgVideoOutput*> windows;
  int current = 0;
  bool dragging = false;
  int drag_source = -1;
  int sound_state = 0;
  int record_button_updates = 0;
  std::vector<std::pair<int, int>> layouts;  // (first, count); first -1: restored
  std::vector<int> selects, sound_on, sound_off;
};

class FakeLauncher : public WindowLauncher {
 public:
  void OpenLocalSetup() override { ++local_setup; }
  void OpenRemoteSetup() override { ++remote_setup; }
  void OpenDeviceManager() override { ++device_manager; }
  void OpenRemotePlayback() override { ++remote_playback; }
  void OnShowEMap() override { ++emap; }
  void ShowNotice(const QString& text) override { notices.push_back(text); }

  int local_setup = 0, remote_setup = 0, device_manager = 0, remote_playback = 0, emap = 0;
  std::vector<QString> notices;
};

}  // namespace palomer::test

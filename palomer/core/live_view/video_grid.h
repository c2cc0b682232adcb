// VideoGrid: the main window's 64 live-view windows and their grid: which
// window is selected, the layout (how many are shown from which one, full
// screen, one window alone), drags between windows, the toolbar's sound and
// record state, and the lists' window-assignment records as the windows show
// them. The frame around it comes in as calls: its chrome (menus, toolbar,
// side panel) hides while the grid fills the screen, and its record and
// sound buttons show the state. Window's thread only.
#pragma once

#include <QObject>
#include <array>
#include <functional>
#include <optional>

#include "core/device_tree/device_records.h"
#include "core/live_view/live_view_grid.h"

class CButtonST;
class QWidget;

namespace palomer {

class DeviceDirectory;
class OperatorContext;
class WindowLauncher;

class VideoGrid : public QObject, public LiveViewGrid {
 public:
  static constexpr int kWindows = 64;
  static constexpr int kVideoWindowSelect = 0x400 + 502;  // WM_VIDEOWND_SELECT

  // What the grid asks of the frame around it.
  struct Frame {
    std::function<void(bool show)> show_chrome;  // the menus, toolbar and side panel
  };

  // `window` is the main window: the parent of the grid's message boxes.
  VideoGrid(OperatorContext& context, DeviceDirectory& directory, WindowLauncher& launcher, QWidget* window,
            Frame frame);
  ~VideoGrid() override;

  // Makes the 64 windows, hidden, as children of `parent`.
  void CreateWindows(QWidget* parent);
  // The toolbar's record (624) and sound (625) buttons.
  void SetToolbarButtons(CButtonST* record, CButtonST* sound);
  void SetScreenSize(int width, int height);

  // Selection and the windows.
  int CurrentWindow() const override { return current_window_; }
  void SetCurrentWindow(int index) override;
  CDlgVideoOutput* VideoWindow(int index) const override;
  CDlgVideoOutput* VideoWindowAt(const QPoint& global_point) const override;

  // Layout.
  int WindowCount() const override { return window_count_; }
  int LastMultiWindowCount() const override { return last_multi_count_; }
  int FirstShownWindow() const { return first_window_; }
  bool IsFullScreen() const override { return full_screen_; }
  bool IsSingleWindow() const override { return maximized_; }
  // Places and shows the windows of a layout of `count` from the first
  // shown window (one window alone over the screen while single).
  void LayoutGrid(int index, int count);
  // A layout button (1, 4, 9, 16, 36 or 64 windows); nothing in full
  // screen or single-window mode.
  void RunLayoutCommand(int count);
  // The layout button of `count` (another count: 64).
  void SetLayoutByCount(int count);
  void ShowLayout(int first, int count) override;
  void RestoreLayout(int count) override;
  void ToggleFullScreen(int index, int count) override;
  void ToggleMaximizeWindow(int index, int count) override;
  // Buttons 621 and 622: the selected window's layout over the screen, or
  // the selected window alone.
  void FullScreen();
  void MaximizeSelected();
  // Window `index` alone: selected, first of the layout, one window.
  void ShowAlone(int index);
  // The layout of the start: window 0 selected, 64 windows.
  void ResetLayoutState();

  // Drags between windows.
  void BeginDrag(int index) override;
  bool IsDragging() const override { return dragging_; }
  int DragSource() const override { return drag_source_; }
  void EndDrag() override { dragging_ = false; }
  void PostVideoWindowSelect(int index) override;
  // WM_VIDEOWND_SELECT: -1 for an index outside 0..63, else 0. What a drag
  // from one window to another does is left open: nothing yet.
  int OnVideoWindowSelect(int wparam, int lparam);
  // The index of the last WM_VIDEOWND_SELECT handled (-1: none yet).
  int LastVideoWindowSelect() const { return last_select_; }

  // Sound and recording of the toolbar.
  int SoundState() const override { return sound_state_; }
  void SetSoundState(int state) override { sound_state_ = state; }
  // The mute button's tooltip: "IDS_STRMUTE" when non-zero, else "IDS_STRMUTEOFF".
  void SetSoundTooltip(int on) override;
  void WindowSoundOn(int index) override;
  void WindowSoundOff(int index) override;
  void UpdateRecordButton() override;
  // Button 624: every window starts (or stops) recording; windows that
  // could not start say why in one box, each reason once. The state is on
  // after a start only when a window records (or waits for its folder).
  void RecordAll();
  // Button 625: the sound of every window that has sound on or off.
  void ToggleSound();
  // Button 623: a snapshot of the selected window.
  void SnapshotSelected();

  // The window that shows a channel gives it up for a stream change: -1
  // none, 0 it has no open channel, else the window's answer.
  int ReleaseWindowOfChannel(int channel_id);
  // Every window empties its channel (a kept saved assignment is given up).
  void CloseEveryWindow();
  // The lists' 64 window-assignment records from what the windows show.
  void SaveWindowAssignments();
  // The saved assignment was not started (the operator declined it at the
  // start): it is kept for the next start until a window is given a channel
  // or emptied in this run.
  void KeepSavedAssignment();
  // The records list.dat keeps at exit: what the windows show, or the kept
  // assignment while no window has changed since it was kept.
  void SaveWindowAssignmentsAtExit();

 private:
  bool HasSound(int index) const;
  bool AnyWindowRecords() const;

  OperatorContext& context_;
  DeviceDirectory& directory_;
  WindowLauncher& launcher_;
  QWidget* window_;
  Frame frame_;
  QWidget* parent_ = nullptr;
  CButtonST* record_button_ = nullptr;
  CButtonST* sound_button_ = nullptr;
  std::array<CDlgVideoOutput*, kWindows> windows_{};

  int screen_width_ = 0;
  int screen_height_ = 0;
  bool maximized_ = false;
  bool full_screen_ = false;
  int current_window_ = 0;
  int window_count_ = 64;
  int last_multi_count_ = 64;
  int first_window_ = 0;
  bool dragging_ = false;
  int drag_source_ = -1;
  int last_select_ = -1;
  int sound_state_ = 0;
  int record_state_ = 0;
  std::optional<std::array<WndAssignRecord, kVideoWindowCount>> kept_assignment_;  // see KeepSavedAssignment
};

}  // namespace palomer

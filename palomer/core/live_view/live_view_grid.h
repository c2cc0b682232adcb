// The grid of live-view windows as one window of it sees the grid: which
// window is selected, the layout (shown count, full screen, one window alone),
// drags between windows, and the sound and record state the toolbar shows.
// VideoGrid (video_grid.h) implements it; window tests use a small fake.
#pragma once

class CDlgVideoOutput;
class QPoint;

namespace palomer {

class LiveViewGrid {
 public:
  virtual ~LiveViewGrid() = default;

  // Selection and the windows.
  virtual int CurrentWindow() const = 0;
  virtual void SetCurrentWindow(int index) = 0;
  virtual CDlgVideoOutput* VideoWindow(int index) const = 0;
  // The shown live-view window at a point of the screen, if any.
  virtual CDlgVideoOutput* VideoWindowAt(const QPoint& global_point) const = 0;

  // Layout.
  virtual int WindowCount() const = 0;
  virtual int LastMultiWindowCount() const = 0;
  virtual bool IsFullScreen() const = 0;
  virtual bool IsSingleWindow() const = 0;
  // Shows `count` windows starting at window `first` (1: that window alone).
  virtual void ShowLayout(int first, int count) = 0;
  // Goes back to a layout of `count` windows.
  virtual void RestoreLayout(int count) = 0;
  virtual void ToggleFullScreen(int index, int count) = 0;
  virtual void ToggleMaximizeWindow(int index, int count) = 0;

  // A drag from one window to another: begun by a press, ended by the
  // release on another window, which posts the window-select message.
  virtual void BeginDrag(int index) = 0;
  virtual bool IsDragging() const = 0;
  virtual int DragSource() const = 0;
  virtual void EndDrag() = 0;
  virtual void PostVideoWindowSelect(int index) = 0;

  // Sound and recording state of the toolbar.
  virtual int SoundState() const = 0;
  virtual void SetSoundState(int state) = 0;
  virtual void SetSoundTooltip(int on) = 0;
  virtual void WindowSoundOn(int index) = 0;
  virtual void WindowSoundOff(int index) = 0;
  virtual void UpdateRecordButton() = 0;
};

}  // namespace palomer

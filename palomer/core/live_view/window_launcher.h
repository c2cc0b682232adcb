// The program's other top-level windows as a window asks for them: local and
// remote setup, the device manager, remote playback, the electronic map and
// the notice window.
// Where a window needs a right, opening it tells the operator when the right
// is missing.
// The live-view windows and the live preview here ask it, and above them the
// map's windows, the record drives and the sessions' host (the notice
// window). TopLevelWindows (frame/main_window/), which the main window
// composes, implements it; window tests use a small fake.
#pragma once

class QString;

namespace palomer {

class WindowLauncher {
 public:
  virtual ~WindowLauncher() = default;

  virtual void OpenLocalSetup() = 0;
  virtual void OpenRemoteSetup() = 0;
  virtual void OpenDeviceManager() = 0;
  virtual void OpenRemotePlayback() = 0;
  virtual void OnShowEMap() = 0;
  // Appends a line to the notice window, making the window when needed.
  virtual void ShowNotice(const QString& text) = 0;
};

}  // namespace palomer

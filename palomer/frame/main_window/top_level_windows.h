// TopLevelWindows: the program's other top-level windows as the live-view
// windows, the map's windows and the frame open them (the window launcher):
// the local setup window, the remote configuration window, the device
// manager, the remote playback window, the electronic map's display, and
// the notice window, which it makes when a notice arrives and it has none.
// The main window composes it before the parts that take a launcher.
#pragma once

#include <QPointer>
#include <QRect>
#include <functional>
#include <string>

#include "core/live_view/window_launcher.h"

class CDlgNotice;
class QWidget;

namespace palomer {

class DeviceListDirectory;
class EMapServices;
class LocalSetupHost;
class OperatorServices;
class SessionConnector;
struct ScramblerSettings;

class TopLevelWindows final : public WindowLauncher {
 public:
  // What the windows open over, all made before the launcher.
  struct Hosts {
    OperatorServices& context;
    DeviceListDirectory& directory;
    const ScramblerSettings& scrambler;  // the remote configuration's
    std::string profile_path;            // the private profile
    QWidget* parent;                     // the dialogs' parent and the right tests' owner
    // The screen rectangle the notice window may cover (the part that holds
    // no toolbar button), asked each time a notice shows.
    std::function<QRect()> notice_area;
  };
  // What is made after the parts that take the launcher: the entries'
  // sessions, the local setup's services and the map, which takes the
  // launcher itself. Given once, before any window opens.
  struct LaterParts {
    SessionConnector& sessions;
    LocalSetupHost& local_setup;
    EMapServices& map;
  };

  explicit TopLevelWindows(Hosts hosts);
  ~TopLevelWindows() override;
  TopLevelWindows(const TopLevelWindows&) = delete;
  TopLevelWindows& operator=(const TopLevelWindows&) = delete;

  void SetLaterParts(const LaterParts& parts);

  // The local setup window, run modally (the callers test the rights).
  void OpenLocalSetup() override;
  // The remote configuration window, modal and without a parent, over the
  // lists of areas and devices.
  void OpenRemoteSetup() override;
  // The device manager over the lists, for an operator with the
  // device-management right ("IDS_NOAUTH" otherwise). Runs modally; the
  // list is saved as it closes and the device tree shows the new lists.
  void OpenDeviceManager() override;
  void OpenRemotePlayback() override;
  // Shows the map's display, or hides it when shown.
  void OnShowEMap() override;
  // Appends a line to the notice window, making the window when needed, and
  // places it in the notice area; the test probe reports it ("notice <line>").
  void ShowNotice(const QString& text) override;
  // The notice window (null until a notice makes one, and after it closes).
  CDlgNotice* NoticeWindow() const;

 private:
  Hosts hosts_;
  SessionConnector* sessions_ = nullptr;
  LocalSetupHost* local_setup_ = nullptr;
  EMapServices* map_ = nullptr;
  QPointer<CDlgNotice> notice_;
};

}  // namespace palomer

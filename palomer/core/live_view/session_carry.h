// SessionCarry: what a loaded configuration carries over from the sessions
// it ends to the sessions that follow. Loading replaces the device lists,
// so every session ends (its recordings finished) and the loaded window
// assignment starts new ones; recording the operator or the schedule
// started goes on in them:
//   - Take, before the sessions end, notes the channels the windows record
//     by command (the device as its session names it: kind, address, port;
//     and the channel number) and the devices that are connected;
//   - Resume, once the loaded windows have started, connects again the
//     devices of the running schedule's channels that were connected (the
//     schedule then records them at its next step), and every window that
//     shows a noted channel records it again, in a new file, as soon as it
//     has shown a picture (a window that has shown none has nothing to
//     record yet).
// Window's thread only.
#pragma once

#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/device_session.h"

class CDlgVideoOutput;

namespace palomer {

class DeviceDirectory;
class LiveViewGrid;
class SessionConnector;
struct _devInfo;

class SessionCarry {
 public:
  static constexpr int kRetryMs = 200;

  SessionCarry();

  // Notes what the windows record and which devices are connected; what an
  // earlier Take noted and Resume did not use is dropped.
  void Take(const LiveViewGrid& grid, DeviceDirectory& directory);
  // Carries it over to the lists and windows as they are now.
  // `scheduled_channels` are the keys of the running schedule's channels.
  void Resume(LiveViewGrid& grid, DeviceDirectory& directory, SessionConnector& connector,
              const std::vector<int>& scheduled_channels);

 private:
  // A device as its entry names it.
  struct DeviceKey {
    std::int32_t kind = 0;
    std::string address;
    std::uint16_t media_port = 0;
    std::uint16_t command_port = 0;
    bool operator==(const DeviceKey&) const = default;
  };
  // A recorded channel as the session that showed it names it.
  struct Recorded {
    DeviceKind kind = DeviceKind::kDvr;
    std::string address;
    std::uint16_t port = 0;
    int channel = -1;
    bool operator==(const Recorded&) const = default;
  };
  struct Pending {
    int window = 0;
    Recorded channel;
  };
  static DeviceKey KeyOf(const _devInfo& device);
  // The channel a window shows; channel -1 without a session.
  static Recorded ShownIn(const CDlgVideoOutput& window);
  void ConnectScheduledDevices(DeviceDirectory& directory, SessionConnector& connector,
                               const std::vector<int>& scheduled_channels);
  // Tries the waiting windows once; the timer goes on while any waits.
  void TryPending();

  std::vector<Recorded> recorded_;
  std::vector<DeviceKey> connected_;
  LiveViewGrid* grid_ = nullptr;
  std::vector<Pending> pending_;
  QTimer retry_;
};

}  // namespace palomer

// A small device list for the device tree and live view tests: two
// projects with areas three levels deep, six devices (one with a GBK name)
// and their channels, and a session object whose state the test sets.
#pragma once

#include <set>

#include "../../devices/fake_device_session.h"
#include "core/device_tree/device_list_file.h"

namespace palomer::test {

// Areas: 1 "Head office" (top) with 2 "East wing" (holding 5 "Basement")
// and 3 "West wing"; 4 "Branch" (top). Devices, in list order: 10 "Gate"
// in East wing (DVR, channels 100-103), 11 "Lobby" directly in Head office
// (camera, channel 110), 12 "Yard" in Basement (120), 13 "Dock" in Branch
// (130), 14 a GBK-named device in West wing (140), 15 "Shed" in Branch
// (150). Every device's address is 127.0.0.1; display texts are
// "<name>(127.0.0.1)" and channel names "<display>_ChNN".
void TreeFixtureLists(DeviceLists* lists);

// A session whose login, live channels and lost stream the test decides.
class FakeSession : public FakeDeviceSession {
 public:
  bool IsLoggedIn() const override { return logged_in; }
  bool IsLive(int channel) const override { return live.count(channel) != 0; }
  bool HasLostStream() const override { return lost; }
  bool logged_in = true;
  bool lost = false;
  std::set<int> live;
};

}  // namespace palomer::test

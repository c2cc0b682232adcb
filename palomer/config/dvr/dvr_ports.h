// The port rules the DVR network and mobile pages share. A DVR listens on
// its command port (the one the session was opened with), its media port,
// its web port and its mobile-access port; a port a page writes must be
// 1..65535 (0 would cut the device off) and differ from every other port
// the device listens on, or a client could no longer reach one of them.
#pragma once

#include <initializer_list>

namespace palomer::config {

// Whether a device may listen on the port.
inline bool IsDvrPort(int port) { return port >= 1 && port <= 65535; }

enum class DvrPortCheck {
  kFine,
  kOutOfRange,  // a written port outside 1..65535
  kConflict,    // a written port equal to another port of the device
};

// Checks the ports a page is about to write against each other and against
// the device's other ports (`others`: the command port and the ports the
// page only read; 0 stands for a port the page does not know and never
// conflicts).
DvrPortCheck CheckDvrPorts(std::initializer_list<int> written, std::initializer_list<int> others);

// The language key of a failed check ("" when fine).
const char* DvrPortCheckKey(DvrPortCheck check);

}  // namespace palomer::config

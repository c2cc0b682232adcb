#include "support/connects_under_way.h"

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace palomer::test {

int ConnectsUnderWay(const std::string& address, int port) {
  in_addr a{};
  if (::inet_pton(AF_INET, address.c_str(), &a) != 1) return 0;
  // Lines of /proc/net/tcp: "sl local rem st ...", addresses as hex of the
  // bytes in memory order and the port ("0100007F:1F90"), state 02 for a
  // socket whose SYN waits for an answer.
  char host[16];
  std::snprintf(host, sizeof host, "%08X", a.s_addr);
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the heading
  int count = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "02" || remote.size() != 13 || remote.compare(0, 8, host) != 0) continue;
    count += port < 0 || std::stoi(remote.substr(9), nullptr, 16) == port;
  }
  return count;
}

bool WaitForConnectsUnderWay(const std::string& address, int port, int count, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (ConnectsUnderWay(address, port) < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace palomer::test

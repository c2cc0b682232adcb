/*
 * Finds a device's address by sending one 72-byte identifier record to each configured server in
 * turn until one returns a full record. Names are resolved before the first query, and each query
 * uses its own connection, closed before the next server is tried.
 */
#include "vorevi/directory_lookup.h"

#include <cstring>
#include <vector>

#include "XJ_VorEvi.h"
#include "vorevi/byte_order.h"
#include "vorevi/dev_connection.h"
#include "vorevi/exchange.h"
#include "vorevi/host_address.h"
#include "vorevi/net_settings.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kLookupCommand = 50;
constexpr int kReplyWaitSeconds = 5;
constexpr int kMaxReplyReads = 3;

bool AskServer(const std::string& address, std::uint16_t port, const std::uint8_t* request,
               std::uint8_t* reply) {
  DevConnection conn;
  conn.SetAddress(address, port);
  if (!conn.Connect()) return false;
  // The answer is collected locally first, so a server that breaks off halfway leaves no partial
  // record in `reply`.
  std::uint8_t received[kDirectoryRecordSize] = {};
  const bool ok = conn.SendAll(request, kDirectoryRecordSize) &&
                  ReceiveExactly(conn, received, sizeof received, kReplyWaitSeconds,
                                 kMaxReplyReads);
  conn.Close();
  if (ok) std::memcpy(reply, received, kDirectoryRecordSize);
  return ok;
}

}  // namespace

bool LookUpDevice(const std::string& identifier, std::uint8_t reply[kDirectoryRecordSize]) {
  // Every server name is resolved first; one that does not resolve is skipped.
  struct Resolved {
    std::string address;
    std::uint16_t port;
  };
  std::vector<Resolved> servers;
  for (const DirectoryServer& s : NetSettings::Instance().DirectoryServers()) {
    std::string dotted;
    if (ResolveAddress(s.host, &dotted) == QZ_DVR_NET_OK) servers.push_back({dotted, s.port});
  }
  std::memset(reply, 0, kDirectoryRecordSize);
  // Keeps room for the terminator: 72 bytes less the 4-byte command leave 68, so 67 characters
  // still end in a zero byte. A refused identifier leaves `reply` zeroed.
  if (identifier.size() > kMaxDirectoryIdentifier) return false;

  std::uint8_t request[kDirectoryRecordSize] = {};
  PutLe32(request, kLookupCommand);
  std::memcpy(request + 4, identifier.data(), identifier.size());
  for (const Resolved& server : servers)
    if (AskServer(server.address, server.port, request, reply)) return true;
  return false;
}

}  // namespace vorevi

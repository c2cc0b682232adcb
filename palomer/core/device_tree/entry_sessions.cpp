#include "core/device_tree/entry_sessions.h"

#include <cstring>
#include <string>

namespace palomer {
namespace {

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

devices::SessionTarget SessionTargetOf(const _devInfo& entry) {
  devices::SessionTarget target;
  target.kind = static_cast<DeviceKind>(entry.kind);
  target.name = FieldText(entry.name);
  target.display = FieldText(entry.display);
  target.address = FieldText(entry.address);
  target.command_port = entry.command_port;
  target.media_port = entry.media_port;
  target.user = entry.user;
  target.password = entry.password;
  return target;
}

bool ConnectDeviceEntry(devices::DeviceConnector& connector, _devInfo* entry) {
  if (!entry) return false;
  if (entry->session) return true;
  devices::ConnectOutcome failure{devices::ConnectFailure::kOther};
  const devices::SessionTarget target = SessionTargetOf(*entry);
  entry->session = connector.OpenSession(target, &failure);
  if (entry->session) return true;
  connector.NoticeConnectFailure(target, failure);
  return false;
}

void DisconnectDevice(DeviceLists& lists, _devInfo& device, const DisconnectHooks& hooks) {
  for (auto& c : lists.channels) {
    if (!c || c->device_id != device.id) continue;
    if (hooks.release_windows) hooks.release_windows(*c);
    c->live_session = nullptr;
    c->session = nullptr;
  }
  if (hooks.refresh_device_node) hooks.refresh_device_node(device);
  DeviceSession* session = device.session;
  device.session = nullptr;
  if (session && hooks.end_session)
    hooks.end_session(session);
  else
    devices::DiscardSession(session);
  if (hooks.reload_tree) hooks.reload_tree();
}

void EndRecordingsOfEntries(const DeviceLists& lists) {
  for (const auto& d : lists.devices)
    if (d && d->session) d->session->EndRecordings();
}

}  // namespace palomer

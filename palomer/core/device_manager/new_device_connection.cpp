#include "core/device_manager/new_device_connection.h"

#include <cstring>
#include <string>

#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"

namespace palomer {
namespace {

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

NewDeviceConnection FromDvr(CDevice* session, bool scrambled) {
  session->SetPasswordScrambled(scrambled);
  return {session, kDeviceKindDvr, session->GetChannelCount(), session->GetModelCode(), session->GetStreamTypeCode()};
}

}  // namespace

NewDeviceConnection ConnectNewDevice(devices::DeviceConnector& connector, const _devInfo& device) {
  const std::string address = Text(device.address);
  const bool refused = device.password == connector.Settings().refused_password;
  if (!refused) {
    if (CDevice* s = connector.OpenDvrDevice(address.c_str(), device.media_port, device.user.c_str(),
                                             device.password.c_str(), device.command_port))
      return FromDvr(s, false);
    const std::string scrambled = connector.ScramblePassword(device.password);
    if (CDevice* s = connector.OpenDvrDevice(address.c_str(), device.media_port, device.user.c_str(),
                                             scrambled.c_str(), device.command_port))
      return FromDvr(s, true);
  }
  if (CDeviceIpcam* s =
          connector.LoginCamera(address.c_str(), device.command_port, device.user.c_str(), device.password.c_str()))
    return {s, kDeviceKindCamera, s->GetChannelCount(), 0, 0};
  return {};
}

}  // namespace palomer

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
  using devices::ConnectFailure;
  const std::string address = Text(device.address);
  const bool refused = device.password == connector.Settings().refused_password;
  ConnectFailure why = ConnectFailure::kOther;
  if (!refused) {
    ConnectFailure first = ConnectFailure::kOther;
    if (CDevice* s = connector.OpenDvrDevice(address.c_str(), device.media_port, device.user.c_str(),
                                             device.password.c_str(), device.command_port, &first))
      return FromDvr(s, false);
    why = first;
    // The scrambled form is worth a try only where the device answered.
    if (first == ConnectFailure::kWrongLogin || first == ConnectFailure::kOther) {
      const std::string scrambled = connector.ScramblePassword(device.password);
      ConnectFailure second = ConnectFailure::kOther;
      if (CDevice* s = connector.OpenDvrDevice(address.c_str(), device.media_port, device.user.c_str(),
                                               scrambled.c_str(), device.command_port, &second))
        return FromDvr(s, true);
      why = devices::MoreTelling(why, second);
    }
  }
  ConnectFailure camera = ConnectFailure::kOther;
  if (CDeviceIpcam* s = connector.LoginCamera(address.c_str(), device.command_port, device.user.c_str(),
                                              device.password.c_str(), &camera))
    return {s, kDeviceKindCamera, s->GetChannelCount(), 0, 0};
  NewDeviceConnection failed;
  failed.failure = devices::MoreTelling(why, camera);
  return failed;
}

void PendingNewDevice::Finish(NewDeviceConnection result) {
  std::lock_guard<std::mutex> lock(lock_);
  if (abandoned_) {
    devices::DiscardSession(result.session);
    return;
  }
  result_ = result;
  finished_ = true;
}

NewDeviceConnection PendingNewDevice::Take() {
  std::lock_guard<std::mutex> lock(lock_);
  NewDeviceConnection out = result_;
  if (!finished_) out.failure = devices::ConnectFailure::kOther;
  result_ = {};
  return out;
}

void PendingNewDevice::Abandon() {
  std::lock_guard<std::mutex> lock(lock_);
  abandoned_ = true;
  if (finished_) devices::DiscardSession(result_.session);
  result_ = {};
}

}  // namespace palomer

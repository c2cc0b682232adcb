#include "vorevi/zopt/dvr_uid.h"

#include <cstring>

namespace zopt {
namespace {

constexpr std::size_t kDeviceInfoSize = 472;
constexpr std::size_t kNetdevAttrSize = 112;
constexpr std::size_t kHardwareAddressOffset = 72;
constexpr std::size_t kHardwareAddressSize = 6;

}  // namespace

int GetDvrUid(const ZoptTarget& target, unsigned char* id, int* length) {
  if (!id || !length || *length < kDvrUidLength) return kZoptBadArgument;

  unsigned char info[kDeviceInfoSize] = {};
  ZoptArgs get_info;
  get_info.out = info;
  if (const int r = ZoptInvoke(target, ZoptRow(ZoptId::QZ_ZOPT_DEV_GetDeviceInfo), get_info); r != 0)
    return r;

  // The device name at the start of the information names its interface.
  unsigned char netdev[kNetdevAttrSize] = {};
  ZoptArgs get_netdev;
  get_netdev.name = info;
  get_netdev.out = netdev;
  if (const int r = ZoptInvoke(target, ZoptRow(ZoptId::QZ_ZOPT_NET_Network_GetNetdevAttr), get_netdev);
      r != 0) {
    return r;
  }

  std::memset(id, 0, static_cast<std::size_t>(*length));
  std::memcpy(id, "DVR", 3);
  std::memcpy(id + 3, netdev + kHardwareAddressOffset, kHardwareAddressSize);
  *length = kDvrUidLength;
  return 0;
}

}  // namespace zopt

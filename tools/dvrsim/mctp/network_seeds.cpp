#include "network_seeds.h"

#include <cstring>
#include <string_view>

namespace dvrsim {
namespace {

void Int(Bytes& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Text(Bytes& b, std::size_t at, std::string_view text) { std::memcpy(b.data() + at, text.data(), text.size()); }
// Bytes the device keeps for itself: a pattern a client must carry back.
void Pattern(Bytes& b, std::size_t from, std::size_t to, uint8_t base) {
  for (std::size_t i = from; i < to; ++i) b[i] = static_cast<uint8_t>(base + i - from);
}

}  // namespace

void SeedNetworkRecords(const MctpSimDevice& device, MctpRecordStore& store) {
  // DHCP client: the interface name, then the switch at 64 (off); lease
  // details after it.
  Bytes dhcp(104, 0);
  Text(dhcp, 0, device.name);
  Int(dhcp, 64, 0);
  Pattern(dhcp, 68, 104, 0x40);
  store.Put("QZ_ZOPT_NET_Network_DHCP_Client_GetAttr", "", {dhcp, 1});

  // PPPoE: access mode 2 (off, fixed address) at 0, the state words, the
  // account name at 72 and its password at 104, both kept while off.
  Bytes pppoe(200, 0);
  Int(pppoe, 0, 2);
  Pattern(pppoe, 4, 72, 0x10);
  Text(pppoe, 72, "dialer7");
  Text(pppoe, 104, "ppp-Seed4");
  Pattern(pppoe, 168, 200, 0x60);
  store.Put("QZ_ZOPT_NET_GetPppoeAttr", "", {pppoe, 1});

  // One dynamic-DNS entry: on, host, provider 1, user and password; the
  // update interval and state words are the device's own.
  Bytes ddns(336, 0);
  Int(ddns, 0, 0);
  Int(ddns, 4, 1);
  Pattern(ddns, 8, 72, 0x20);
  Text(ddns, 72, "dvrsim.example.org");
  Int(ddns, 200, 1);
  Int(ddns, 204, 600);
  Text(ddns, 208, "dnsuser");
  Text(ddns, 240, "ddns-Seed5");
  Pattern(ddns, 304, 336, 0x80);
  store.Put("QZ_ZOPT_NET_GetDdnsAttr", "", {ddns, 1});

  // Mobile-client access: state 0 (serving), network type 96 (3G), the
  // rest the device's own; its port record: the port, then its own bytes.
  Bytes mobile(48, 0);
  Int(mobile, 0, 0);
  Int(mobile, 4, 96);
  Pattern(mobile, 8, 48, 0x30);
  store.Put("QZ_ZOPT_NET_MOBILE_GetAttr", "", {mobile, 1});
  Bytes owsp(40, 0);
  const uint16_t mobile_port = 15961;
  std::memcpy(owsp.data(), &mobile_port, 2);
  Pattern(owsp, 2, 40, 0x50);
  store.Put("QZ_ZOPT_NET_MOBILE_GetOwspAttr", "", {owsp, 1});
}

}  // namespace dvrsim

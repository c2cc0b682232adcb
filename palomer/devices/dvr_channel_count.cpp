/*
 * Looks up a stream-type code in a fixed table to get the device's channel count.
 */
#include "devices/dvr_channel_count.h"

namespace palomer::devices {
namespace {

struct CountEntry {
  std::uint32_t code;
  int channels;
};

// Codes are matched whole, since close neighbours differ: 0x01030600 has 16 channels, 0x01030601
// has 8 and 0x01030607 has 4. Each code appears once, so the order of the entries does not affect
// the result.
constexpr CountEntry kTable[] = {
    {0x01020500, 1},  {0x01020501, 1},  {0x02026201, 1},  {0x02026211, 1},  {0x02026221, 1},
    {0x02026231, 1},  {0x02026241, 1},  {0x02026251, 1},  {0x05019610, 1},  {0x0501961A, 1},
    {0x01010200, 4},  {0x01030607, 4},  {0x02016100, 4},  {0x02026202, 4},  {0x02026212, 4},
    {0x02026222, 4},  {0x02026232, 4},  {0x02026242, 4},  {0x02026252, 4},  {0x02046300, 4},
    {0x02066602, 4},  {0x02079602, 4},  {0x02079612, 4},  {0x02091112, 4},  {0x06000004, 4},
    {0x11960001, 4},  {0x20D40001, 4},  {0x01010300, 8},  {0x01030601, 8},  {0x01030606, 8},
    {0x02026203, 8},  {0x02026213, 8},  {0x02026223, 8},  {0x02026233, 8},  {0x02026243, 8},
    {0x02026253, 8},  {0x02066603, 8},  {0x02079603, 8},  {0x02079613, 8},  {0x04000008, 8},
    {0x04000009, 8},  {0x08210001, 8},  {0x10009617, 8},  {0x01030600, 16}, {0x02079614, 16},
    {0x10009615, 16}, {0x16310001, 16},
};

}  // namespace

int DvrChannelCountOf(std::uint32_t stream_type_code) {
  for (const CountEntry& e : kTable)
    if (e.code == stream_type_code) return e.channels;
  // CDevice's constructor takes 0 as unlisted and uses kMaxChannels instead.
  return 0;
}

}  // namespace palomer::devices

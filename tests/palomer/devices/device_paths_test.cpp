/*
 * Checks how recording and snapshot paths are put together from a base folder, an address, a time
 * and a channel, and which channel count belongs to a device code. The inputs are fixed, so the
 * results are compared as whole strings and numbers.
 */
#include "devices/device_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "devices/dvr_channel_count.h"
#include "support/fixtures.h"
#include "support/local_time.h"

namespace palomer::devices {
namespace {

using palomer::test::DateTime;

TEST(DevicePaths, RecordFolderAndName) {
  const std::tm t = DateTime(2014, 3, 5, 14, 7, 9);
  // Channels count from 0 in the code and from 1 on disk, so channel 0 gives ch01 and channel 9
  // gives ch10.
  EXPECT_EQ(RecordFolder("/rec/", "192.168.1.10", t, 0), "/rec/IP_192.168.1.10/201403/ch01/");
  EXPECT_EQ(RecordFileName(0, t), "ch00000000000001-140305-140709.avi");
  const std::tm end = DateTime(2013, 12, 31, 23, 59, 59);
  // A base folder without its trailing slash gets one, so both spellings lead to the same layout.
  EXPECT_EQ(RecordFolder("/rec", "dvr.example", end, 9), "/rec/IP_dvr.example/201312/ch10/");
  EXPECT_EQ(RecordFileName(9, end), "ch00000000000010-131231-235959.avi");
}

TEST(DevicePaths, SnapshotFolderAndName) {
  EXPECT_EQ(SnapshotFolder("/cap/", "10.0.0.2", 2), "/cap/IP_10.0.0.2/ch_03/");
  EXPECT_EQ(SnapshotFileName(DateTime(2024, 1, 31, 23, 59, 59)), "20240131235959.bmp");
}

TEST(DevicePaths, AddressBecomesOnePathComponent) {
  struct Case {
    const char* address;
    const char* component;
  } cases[] = {
      {"192.168.1.10", "192.168.1.10"}, {"cam-1.example_net", "cam-1.example_net"}, {"fe80::1", "fe80::1"},
      {"../../etc", ".._.._etc"},       {"..", "_.."},                              {".", "_."},
      {"", "_"},                        {"a/b\\c", "a_b_c"},                        {"x\ny z", "x_y_z"},
  };
  // Separators, blanks and line breaks become underscores, and a lone "." or ".." gets one in
  // front, so no address can climb out of its folder.
  for (const Case& c : cases) EXPECT_EQ(SafePathComponent(c.address), c.component) << c.address;
  EXPECT_EQ(RecordFolder("/rec/", "../..", DateTime(2020, 1, 1, 0, 0, 0), 0), "/rec/IP_.._../202001/ch01/");
}

TEST(DvrChannelCount, Table) {
  struct Case {
    std::uint32_t code;
    int channels;
  } cases[] = {
      {0x02079614, 16}, {0x02079615, 0}, {0x04000008, 8}, {0x16310001, 16}, {0x02026201, 1},
      {0x02026252, 4},  {0x02026253, 8}, {0x02026254, 0}, {0x0501961A, 1},  {0x20D40001, 4},
  };
  // Neighbouring codes may differ: 0x02026253 gives 8, 0x02026254 gives 0.
  for (const Case& c : cases) EXPECT_EQ(DvrChannelCountOf(c.code), c.channels) << std::hex << c.code;
}

}  // namespace
}  // namespace palomer::devices

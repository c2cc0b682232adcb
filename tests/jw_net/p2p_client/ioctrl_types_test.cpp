// The command code to I/O-control type table of peer-to-peer logins, and
// the camera simulator's own table read back the other way.
#include "p2p_client/ioctrl_types.h"

#include <gtest/gtest.h>

#include "p2p_ioctrl.h"

namespace palomer::test {
namespace {

using jwnet::p2p_client::IoctrlTypeFor;

struct Case {
  uint32_t code;
  uint32_t type;
};

TEST(IoctrlTypes, CommandCodesTable) {
  const Case cases[] = {
      // data operations 1..14 and 32
      {1, 0xFF000001}, {3, 0xFF000003}, {14, 0xFF00000E}, {32, 0xFF000020},
      {0, 0}, {15, 0}, {31, 0}, {33, 0},
      // sets 257..306 but 260, 262, 283
      {256, 0}, {257, 0xFF002001}, {259, 0xFF002003}, {260, 0}, {261, 0xFF002005}, {262, 0},
      {282, 0xFF00201A}, {283, 0}, {284, 0xFF00201C}, {290, 0xFF002022}, {306, 0xFF002032}, {307, 0},
      // PTZ and device control 4097..4121 but 4116, and 4132
      {4096, 0}, {4097, 0xFF001001}, {4099, 0xFF001003}, {4115, 0xFF001013}, {4116, 0}, {4121, 0xFF001019},
      {4122, 0}, {4131, 0}, {4132, 0xFF001024}, {4133, 0},
      // gets
      {0x10000000, 0}, {0x10000001, 0xFF003001}, {0x1000000F, 0xFF00300F}, {0x10000010, 0xFF003200},
      {0x10000013, 0xFF003203}, {0x1000001B, 0xFF00320B}, {0x1000001C, 0xFF00301C}, {0x1000001E, 0xFF00301E},
      {0x1000002A, 0xFF00302A}, {0x1000002B, 0}, {0x10000131, 0}, {0x10000132, 0xFF003132},
      // the stream-number question has no type
      {0x15487132, 0}, {0xFFFFFFFF, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IoctrlTypeFor(c.code), c.type) << std::hex << "code 0x" << c.code;
}

// Every code the camera library gives a type is the code the camera reads
// from that type, and codes without one stay without.
TEST(IoctrlTypes, TheCameraReadsEveryTypeBack) {
  int typed = 0;
  for (uint64_t code = 0; code <= 0x10001000u; code = code < 0x2000 ? code + 1 : code + 0x1000) {
    const uint32_t type = IoctrlTypeFor(static_cast<uint32_t>(code));
    if (type == 0) continue;
    ++typed;
    EXPECT_EQ(ipcsim::CommandForIoctrl(type), static_cast<uint32_t>(code)) << std::hex << code;
  }
  for (uint32_t code = 0x10000000; code <= 0x10000140; ++code) {
    const uint32_t type = IoctrlTypeFor(code);
    if (type == 0) continue;
    ++typed;
    EXPECT_EQ(ipcsim::CommandForIoctrl(type), code) << std::hex << code;
  }
  EXPECT_EQ(typed, 15 + 47 + 25 + 15 + 15 + 12 + 1);
  EXPECT_FALSE(ipcsim::CommandForIoctrl(0).has_value());
  EXPECT_FALSE(ipcsim::CommandForIoctrl(816).has_value());
}

}  // namespace
}  // namespace palomer::test

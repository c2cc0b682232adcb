// The short-lived device object of device open: it asks the device for its
// type and sub-type (command 10) on the main connection.
//
// Request body: two little-endian ints 1, 0 (declared length 28). The reply
// is 500 bytes; the little-endian int at offset 20 must be 1, and bytes 24
// to 27 are the answer: the type at 26, the sub-type at 27. Each read waits
// the open's reply wait (NetSettings::OpenReplyWaitMs, 5 s).
#pragma once

#include <cstdint>

#include "vorevi/device_base.h"

namespace vorevi {

class ProbeDevice final : public DeviceBase {
 public:
  static constexpr int kMaxEmptyReads = 5;
  static constexpr int kEmptyPauseMs = 20;

  // Fills `answer` with reply bytes 24 to 27. QZ_DVR_NET_E_NO_REPLY when
  // not one byte of the answer came within the first wait.
  int AskType(std::uint8_t answer[4]);
};

}  // namespace vorevi

// The one engine behind every configuration call: turns an export's
// arguments into request segments according to its row of the call table,
// makes the remote call on the device's MCTP client and copies the reply's
// segments back into the caller's buffers.
#pragma once

#include <cstdint>

#include "modules/vscp/mctp/client/mctp_client.h"
#include "vorevi/zopt/zopt_call_table.h"

namespace zopt {

// Status codes of the configuration calls beyond those of the client.
inline constexpr int kZoptBadArgument = static_cast<int>(0x80060000u);

// The arguments of one export after its handle; which ones a shape reads is
// given beside each member.
struct ZoptArgs {
  int index = 0;               // indexed shapes
  const void* in = nullptr;    // record, array or value to send; exchange input
  void* out = nullptr;         // record, room or value to fill; exchange output
  int count = 0;               // set array shapes: records in the array
  int* count_io = nullptr;     // get array shapes: capacity in, count out
  const void* name = nullptr;  // named shapes: the 64-byte name field
};

// The device a call goes to.
struct ZoptTarget {
  mctp::MctpClient* client = nullptr;
  uint32_t stream_type_code = 0;  // read by the capability call
};

// Performs one configuration call. The result is kZoptBadArgument for a
// missing pointer or a negative count or capacity (nothing is sent); the
// client's code when no reply status was read; otherwise the device's
// Return-Code (0xA8012007 for status 404, the status for other statuses).
// A get call whose reply lacks the expected segments fails with the
// client's code when the device reported success.
int ZoptInvoke(const ZoptTarget& target, const ZoptCall& call, const ZoptArgs& args);

}  // namespace zopt

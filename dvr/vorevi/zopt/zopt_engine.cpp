#include "vorevi/zopt/zopt_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace zopt {
namespace {

// Values travel as they lie in memory, which is the little-endian order the
// devices expect.
static_assert(std::endian::native == std::endian::little, "configuration values are sent in host order");

constexpr uint32_t kForcedCapsStreamType = 0x04000009;
constexpr int32_t kForcedCapsChannels = 8;

// The request and reply of one call.
class CallExchange {
 public:
  explicit CallExchange(const ZoptCall& call) {
    request_.method = std::string(call.method);
    request_.function_version = 16;
  }

  void Send(const void* data, std::size_t length) {
    request_.segments[request_.segment_count++] = {data, length};
  }
  void SendInt(int32_t value) {
    ints_[int_count_] = value;
    Send(&ints_[int_count_++], sizeof(int32_t));
  }
  void Receive(void* data, std::size_t length) {
    reply_.segments[reply_.expected_segments++] = {data, length};
  }

  // The call's result, see ZoptInvoke.
  int Run(mctp::MctpClient& client) {
    const int r = mctp::MctpCall(client, &request_, &reply_);
    call_result_ = r;
    if (!reply_.status_read) return r;
    if (reply_.return_code != 0) return static_cast<int>(reply_.return_code);
    return reply_.expected_segments > 0 ? r : 0;
  }
  int CallResult() const { return call_result_; }
  const mctp::MctpReply& Reply() const { return reply_; }

 private:
  mctp::MctpRequest request_;
  mctp::MctpReply reply_;
  int32_t ints_[2] = {0, 0};
  int int_count_ = 0;
  int call_result_ = 0;
};

bool Missing(const void* p) { return p == nullptr; }

// Which pointers a shape needs, and whether its count or capacity is sane.
bool ArgumentsValid(const ZoptCall& call, const ZoptArgs& a) {
  switch (BaseShape(call.shape)) {
    case ZoptShape::Command:
      return true;
    case ZoptShape::SetRecord:
    case ZoptShape::SetIndexedRecord:
    case ZoptShape::SetValue:
      return !Missing(a.in);
    case ZoptShape::GetRecord:
    case ZoptShape::GetIndexedRecord:
    case ZoptShape::GetValue:
      return !Missing(a.out);
    case ZoptShape::SetArray:
    case ZoptShape::SetIndexedArray:
      return a.count >= 0 && (a.count == 0 || !Missing(a.in));
    case ZoptShape::GetArray:
    case ZoptShape::GetIndexedArray:
      return !Missing(a.out) && !Missing(a.count_io) && *a.count_io >= 0;
    case ZoptShape::Exchange:
      return !Missing(a.in) && !Missing(a.out);
    case ZoptShape::SetNamedRecord:
      return !Missing(a.name) && !Missing(a.in);
    case ZoptShape::GetNamedRecord:
      return !Missing(a.name) && !Missing(a.out);
    default:
      return false;
  }
}

std::size_t ArrayBytes(int count, uint32_t size) { return static_cast<std::size_t>(count) * size; }

// Reads through a buffer of 16 records and copies what arrived afterwards.
int InvokeBuffered16(mctp::MctpClient& client, const ZoptCall& call, const ZoptArgs& a) {
  const bool all16 = call.shape == ZoptShape::GetIndexedArrayAll16;
  const int capacity = all16 ? kZoptBufferedRecords : std::min(*a.count_io, kZoptBufferedRecords);
  std::vector<uint8_t> buffer(ArrayBytes(kZoptBufferedRecords, call.record_size));
  int32_t received = 0;

  CallExchange x(call);
  x.SendInt(a.index);
  x.SendInt(capacity);
  x.Receive(buffer.data(), buffer.size());
  x.Receive(&received, sizeof received);
  int result = x.Run(client);
  if (!all16) {
    // Any failure of the exchange comes first, then the device's own code.
    if (x.CallResult() != 0) return x.CallResult();
    result = static_cast<int>(x.Reply().return_code);
  }
  if (result != 0) return result;
  // Never more than the buffer holds, nor more than the caller's room.
  const int limit = all16 ? kZoptBufferedRecords : std::min(*a.count_io, kZoptBufferedRecords);
  const int copy = std::clamp(received, 0, limit);
  if (copy > 0) std::memcpy(a.out, buffer.data(), ArrayBytes(copy, call.record_size));
  *a.count_io = received;
  return 0;
}

}  // namespace

int ZoptInvoke(const ZoptTarget& target, const ZoptCall& call, const ZoptArgs& a) {
  if (!target.client || !ArgumentsValid(call, a)) return kZoptBadArgument;
  auto& client = *target.client;
  if (call.shape == ZoptShape::GetIndexedArrayAll16 || call.shape == ZoptShape::GetIndexedArrayVia16) {
    return InvokeBuffered16(client, call, a);
  }

  CallExchange x(call);
  const uint32_t size = call.record_size;
  switch (call.shape) {
    case ZoptShape::Command:
      break;
    case ZoptShape::SetRecord:
    case ZoptShape::SetValue:
      x.Send(a.in, size);
      break;
    case ZoptShape::SetRecordHead4:
      x.Send(a.in, 4);
      break;
    case ZoptShape::GetRecord:
    case ZoptShape::GetValue:
    case ZoptShape::GetDevCaps:
      x.Receive(a.out, size);
      break;
    case ZoptShape::SetArray:
      x.Send(a.in, ArrayBytes(a.count, size));
      x.SendInt(a.count);
      break;
    case ZoptShape::SetIndexedArray:
      x.SendInt(a.index);
      x.Send(a.in, ArrayBytes(a.count, size));
      x.SendInt(a.count);
      break;
    case ZoptShape::GetArray:
    case ZoptShape::GetIndexedArray:
    case ZoptShape::GetArrayUnasked:
      if (call.shape == ZoptShape::GetIndexedArray) x.SendInt(a.index);
      if (call.shape != ZoptShape::GetArrayUnasked) x.SendInt(*a.count_io);
      x.Receive(a.out, ArrayBytes(*a.count_io, size));
      x.Receive(a.count_io, sizeof(int32_t));
      break;
    case ZoptShape::SetIndexedRecord:
      x.SendInt(a.index);
      x.Send(a.in, size);
      break;
    case ZoptShape::GetIndexedRecord:
      x.SendInt(a.index);
      x.Receive(a.out, size);
      break;
    case ZoptShape::Exchange:
      x.Send(a.in, size);
      x.Receive(a.out, call.reply_size);
      break;
    case ZoptShape::SetNamedRecord:
      x.Send(a.name, kZoptNameFieldSize);
      x.Send(a.in, size);
      break;
    case ZoptShape::GetNamedRecord:
      x.Send(a.name, kZoptNameFieldSize);
      x.Receive(a.out, size);
      break;
    case ZoptShape::GetIndexedArrayAll16:
    case ZoptShape::GetIndexedArrayVia16:
      break;  // handled above
  }
  const int result = x.Run(client);
  if (call.shape == ZoptShape::GetDevCaps && target.stream_type_code == kForcedCapsStreamType) {
    std::memcpy(a.out, &kForcedCapsChannels, sizeof kForcedCapsChannels);
  }
  return result;
}

}  // namespace zopt

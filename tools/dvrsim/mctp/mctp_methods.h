// The configuration methods the simulated device answers, as the device sees
// them: for each remote method, the segments a request brings and the
// segments the answer carries, with the record or value type they hold and
// its size. The service checks every request against this table and answers
// by it. It is the device's own reading of the calls; the client keeps its
// own table, and a test holds the two against each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace dvrsim {

// What one segment of a request or an answer holds.
enum class MctpPart : uint8_t {
  kIndex,     // int, 4 bytes: which channel, stream, alarm input or output, interface
  kCapacity,  // int, 4 bytes: how many records the caller has room for
  kCount,     // int, 4 bytes: how many records the array before it holds
  kName,      // a 64-byte interface name field
  kRecord,    // one record of the method's type
  kRecords,   // count records of the method's type, back to back
  kHead,      // the first 4 bytes of a record of the method's type
  kValue,     // one value of the method's value type (1, 2 or 4 bytes)
  kAnswer,    // one record (or value) of the method's answer type
};

// The segments of a request or an answer, in order.
struct MctpParts {
  constexpr MctpParts() = default;
  constexpr MctpParts(std::initializer_list<MctpPart> parts) {
    for (MctpPart p : parts) part[count++] = p;
  }
  constexpr const MctpPart* begin() const { return part.data(); }
  constexpr const MctpPart* end() const { return part.data() + count; }
  constexpr bool Has(MctpPart p) const {
    for (MctpPart q : *this)
      if (q == p) return true;
    return false;
  }

  std::array<MctpPart, 3> part{};
  std::size_t count = 0;
};

struct MctpMethod {
  constexpr MctpMethod(std::string_view name_, MctpParts takes_, MctpParts answers_,
                       std::string_view type_ = {}, uint32_t size_ = 0, std::string_view answer_type_ = {},
                       uint32_t answer_size_ = 0)
      : name(name_),
        takes(takes_),
        answers(answers_),
        type(type_),
        size(size_),
        answer_type(answer_type_),
        answer_size(answer_size_) {}

  std::string_view name;         // the remote method of the request line
  MctpParts takes;               // request segments
  MctpParts answers;             // answer segments
  std::string_view type;         // record or value type carried ("" when none)
  uint32_t size;                 // its size in bytes
  std::string_view answer_type;  // exchanges: what the device answers with
  uint32_t answer_size;
};

inline constexpr std::size_t kMctpIntSize = 4;
inline constexpr std::size_t kMctpNameFieldSize = 64;
inline constexpr std::size_t kMctpHeadSize = 4;

// Every method the device knows.
std::span<const MctpMethod> MctpMethods();
// The method of that name, or nullptr (the device answers 404).
const MctpMethod* FindMctpMethod(std::string_view name);

}  // namespace dvrsim

// The table of configuration calls: for each export its remote method name,
// its call shape and the types and sizes of the records it carries. The
// library's exports and the generic call engine read this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zopt {

// How an export's arguments become request segments and how the reply's
// segments are copied back. The last five are members that differ from the
// plain shape they share their arguments with.
enum class ZoptShape : uint8_t {
  Command,               // nothing sent, nothing received
  SetRecord,             // record
  GetRecord,             // -> record
  SetArray,              // array, count
  GetArray,              // capacity -> array, count
  SetIndexedArray,       // index, array, count
  GetIndexedArray,       // index, capacity -> array, count
  SetIndexedRecord,      // index, record
  GetIndexedRecord,      // index -> record
  Exchange,              // record -> reply record
  SetValue,              // value
  GetValue,              // -> value
  SetNamedRecord,        // 64-byte name, record
  GetNamedRecord,        // 64-byte name -> record
  GetIndexedArrayAll16,  // index, 16 -> up to 16 records copied on success, count
  GetIndexedArrayVia16,  // index, min(capacity, 16) -> through a 16-record buffer
  SetRecordHead4,        // the first 4 bytes of the record
  GetDevCaps,            // -> record; first word 8 for stream type 0x04000009
  GetArrayUnasked,       // nothing sent -> array (capacity limits the copy), count
};

struct ZoptCall {
  std::string_view export_name;
  std::string_view method;  // remote method name
  ZoptShape shape;
  uint32_t record_size;  // record, array element or value size
  uint32_t reply_size;   // reply record of an exchange
  std::string_view record_type;  // the record's type name, or the value's ("void": none)
  std::string_view reply_type;   // the reply record's type name ("void" outside exchanges)
};

enum class ZoptId : uint16_t {
#define ZOPT_CALL(name, ...) name,
#include "vorevi/zopt/zopt_calls.def"
  kCount
};

inline constexpr ZoptCall kZoptCalls[] = {
#define ZOPT_CALL(name, method, shape, R, size, R2, size2) {#name, method, ZoptShape::shape, size, size2, #R, #R2},
#include "vorevi/zopt/zopt_calls.def"
};
inline constexpr std::size_t kZoptCallCount = sizeof kZoptCalls / sizeof kZoptCalls[0];
static_assert(kZoptCallCount == static_cast<std::size_t>(ZoptId::kCount));

constexpr const ZoptCall& ZoptRow(ZoptId id) { return kZoptCalls[static_cast<std::size_t>(id)]; }

// The plain shape whose arguments and segments a member shares.
ZoptShape BaseShape(ZoptShape shape);

// Length of the name field of the named shapes.
inline constexpr std::size_t kZoptNameFieldSize = 64;
// Records kept by the calls that read through a 16-record buffer.
inline constexpr int kZoptBufferedRecords = 16;

}  // namespace zopt

// The records of the device tree as the main window holds them (areas,
// devices, channels, window assignments, user channel groups) and their
// stored forms in list.dat: each record is written and read field by field
// at its offsets. Run-time references (sessions, windows) are never stored:
// their slots are written as zero and cleared when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CDlgVideoOutput;  // a live-view window of the grid

namespace palomer {

// An open device's session (devices/device_session.h).
class DeviceSession;

// Header before every record of list.dat: magic, type, body length.
constexpr std::uint32_t kListMagic = 0xAA55;
constexpr std::size_t kListHeaderSize = 8;
enum ListRecordType : std::uint16_t {
  kRecordArea = 0,
  kRecordDevice = 2,
  kRecordChannel = 4,
  kRecordWindow = 8,
};
constexpr std::size_t kAreaRecordSize = 140;
constexpr std::size_t kDeviceRecordSize = 204;
constexpr std::size_t kChannelRecordSize = 340;
constexpr std::size_t kWindowRecordSize = 56;
constexpr int kVideoWindowCount = 64;

// Device kinds (the values of DeviceKind).
constexpr std::int32_t kDeviceKindDvr = 0;     // DVR or NVR of the device network library
constexpr std::int32_t kDeviceKindCamera = 2;  // IP camera or NVR of the camera network library

// One project or area node of the device tree (record type 0).
struct _GroupInfo {
  std::int32_t id = 0;          // 0
  char name[128] = {};          // 4
  std::int32_t has_parent = 0;  // 132: 0 project (top level), 1 area below another node
  std::int32_t parent_id = 0;   // 136
};

// One device (record type 2).
struct _devInfo {
  std::int32_t kind = 0;                   // 0
  std::int32_t id = 0;                     // 4
  std::int32_t area_id = 0;                // 8
  DeviceSession* session = nullptr;        // 12: while connected; never stored
  std::int32_t is_domain = 0;              // 16
  char address[64] = {};                   // 20
  char display[32] = {};                   // 84: name "(" address ")"
  char name[32] = {};                      // 116
  char legacy_address[20] = {};            // 148
  std::uint32_t legacy_address_value = 0;  // 168
  std::uint16_t command_port = 8000;       // 172
  std::uint16_t media_port = 9000;         // 174
  // 176, 186: user and password, 10-byte text fields when stored; kept
  // whole in memory (a longer text is cut only when the record is written).
  std::string user;
  std::string password;
  // 196: 4 bytes reserved, zero
  std::uint8_t channel_count = 0;  // 200
  // 201: 3 bytes reserved, zero
};

// One channel (record type 4).
struct _ChnlInfo {
  std::int32_t id = 0;                  // 0
  std::int32_t device_id = 0;           // 4
  DeviceSession* session = nullptr;     // 8: never stored
  std::int32_t runtime_value = 0;       // 12: never stored
  void* live_session = nullptr;         // 16: never stored
  char name[64] = {};                   // 20
  char name2[64] = {};                  // 84
  std::uint8_t channel = 0;             // 148: 0-based
  std::uint8_t stream = 0;              // 149: 0 main, 1 sub stream
  std::uint8_t single_stream = 0;       // 150
  std::uint8_t reserved151 = 0;         // 151
  _devInfo* device = nullptr;           // 152: never stored
  std::uint8_t schedule_flag = 0;       // 156
  std::uint8_t schedule[7 * 24] = {};   // 157: day x 24 + hour, day 0 = Sunday
  std::uint8_t reserved325[3] = {};     // 325
  ::CDlgVideoOutput* window = nullptr;  // 328: never stored
  // 332: 8 bytes reserved, zero
};

// Which channel a live-view window shows (record type 8).
struct WndAssignRecord {
  std::int32_t window = 0;       // 0
  std::int32_t channel_id = 0;   // 4: -1 for none
  char caption[48] = {};         // 8
};

// One user channel group of the group page; kept in memory only.
struct _AreaInfo {
  std::int32_t id = 0;
  char name[32] = {};
  std::int32_t channel_ids[16] = {};
  std::int32_t count = 0;
};

// Stored forms: Encode writes exactly the record size; Decode reads exactly
// the record size (the caller checks that many bytes are there).
void EncodeArea(const _GroupInfo& r, unsigned char* out);
void DecodeArea(const unsigned char* in, _GroupInfo* r);
void EncodeDevice(const _devInfo& r, unsigned char* out);
void DecodeDevice(const unsigned char* in, _devInfo* r);
void EncodeChannel(const _ChnlInfo& r, unsigned char* out);
void DecodeChannel(const unsigned char* in, _ChnlInfo* r);
void EncodeWindow(const WndAssignRecord& r, unsigned char* out);
void DecodeWindow(const unsigned char* in, WndAssignRecord* r);
void EncodeListHeader(std::uint16_t type, std::uint16_t length, unsigned char* out);

}  // namespace palomer

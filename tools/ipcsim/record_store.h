// The camera's configuration records: one record per numbered get code with
// the size the camera keeps, the set code that writes it, the eight user
// accounts and the device information.
//
// Camera-side choices (the client leaves these to the device):
// - A get answers the whole record, whatever size the request had.
// - A set may carry up to the record's size; its bytes overwrite the start
//   of the record. A longer set is refused.
// - Records of one channel are kept per channel, keyed by the number the
//   request carries at byte 4: a 32-bit word for colour (0x10000007), PTZ
//   (0x1000001D) and stream (0x1000000E, which adds its stream kind as the
//   word at byte 8: kinds 0 to 3); one byte for image (0x10000008), video
//   (0x10000009), record (0x10000011), motion (0x10000018), alarm input
//   (0x10000019) and video cover (0x1000001A). A channel at or beyond the
//   channel count (or a kind beyond 3) is refused; a request too short to
//   carry the number means channel 0. Other records are kept once.
// - A stream get of N x 56 bytes (N > 1) answers the N records its entries
//   name, in order, in one reply; one entry refused refuses them all.
// - Until a set changes it, a record holds its size word, its numbers, and
//   from there on the bytes 1 + (7 x offset + 31 x channel + 11 x kind +
//   low byte of the get code) mod 200, so that nothing reads as zero, but
//   for the settings video_record_clock_settings.h and
//   alarm_network_settings.h give real values; the device information is
//   MakeDeviceInfo's; the disk information says disk 1
//   is normal with 2^40 bytes and 2^39 free, disks 2 to 4 absent.
// - User accounts are kept per index. A get 0x1000001E of 164 bytes with the
//   size word answers the account at its index word (refused at 8 or more);
//   when it names an account at byte 8 in printable characters and its index
//   is 0 (the peer-to-peer login), it answers the account whose name and
//   password (byte 40) match, or account 0 when the name is account 0's,
//   and refuses otherwise. Any other request (the direct login's) answers
//   the account that sent the command.
// - Every record but the disk information (0x10000016) starts with its size.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ipcsim {

inline constexpr uint32_t kKindCamera = 0x0501961B;
inline constexpr uint32_t kKindNvr = 0x0501961C;

struct RecordSpec {
  uint32_t get_code;
  uint32_t set_code;  // 0: read only
  uint32_t size;
};
// The records the camera keeps.
const std::vector<RecordSpec>& RecordSpecs();
std::optional<RecordSpec> SpecForGet(uint32_t get_code);
std::optional<RecordSpec> SpecForSet(uint32_t set_code);

inline constexpr uint32_t kUserGetCode = 0x1000001E;
inline constexpr uint32_t kUserSetCode = 293;
inline constexpr uint32_t kUserRecordSize = 164;
inline constexpr int kUserCount = 8;
inline constexpr uint32_t kDeviceInfoCode = 0x10000001;
inline constexpr uint32_t kDiskInfoCode = 0x10000016;
inline constexpr uint32_t kStreamGetCode = 0x1000000E;
inline constexpr uint32_t kStreamRecordSize = 56;
inline constexpr uint32_t kStreamKinds = 4;

// Where a record of one channel keeps its number: none, a byte or a word at
// byte 4 (stream records add their kind as the word at byte 8).
enum class ChannelField { kNone, kByte, kWord };
ChannelField ChannelFieldOf(uint32_t get_code);

struct Account {
  std::string name;
  std::string password;
  uint8_t rights[15] = {};  // bytes 72..86 of the user record
};

class RecordStore {
 public:
  // An IP camera or an NVR with `channels` channels; the administrator
  // account is admin_user/admin_password with every right.
  RecordStore(bool nvr, int channels, const std::string& admin_user, const std::string& admin_password);

  // The record of a get code for a channel and stream kind (a copy),
  // nothing when the camera keeps none or the channel is out of range.
  std::optional<std::vector<uint8_t>> Get(uint32_t get_code, int channel = 0, uint32_t kind = 0) const;
  // The answer to a get request: the record(s) its payload names; nothing
  // when the code is unknown or the request names a channel out of range.
  std::optional<std::vector<uint8_t>> Answer(uint32_t get_code, const std::vector<uint8_t>& request) const;
  // Replaces a record whole, for the channel and kind its own bytes name
  // (tests prepare contents this way).
  void Put(uint32_t get_code, std::vector<uint8_t> record);
  // A set: false when the code is unknown, the payload too long or its
  // channel out of range.
  bool Set(uint32_t set_code, const std::vector<uint8_t>& payload);
  int Channels() const { return channels_; }

  // The 164-byte record of account `index` (0..7).
  std::vector<uint8_t> UserRecord(int index) const;
  // The account with this name and password, or -1.
  int FindAccount(const std::string& name, const std::string& password) const;
  // The password of the account with this name.
  std::optional<std::string> PasswordOf(const std::string& name) const;
  void SetAccount(int index, const Account& account);
  bool SetUserRecord(const std::vector<uint8_t>& payload);
  // The account a get of 0x1000001E answers for a request (see above): -1
  // for an index out of range, -2 for a name and password that match no
  // account; `sender` is the account that sent the command.
  int UserIndexFor(const std::vector<uint8_t>& request, int sender) const;

 private:
  struct Key {
    uint32_t code;
    uint32_t number;  // channel, or channel | kind << 8 for streams
    bool operator<(const Key& o) const { return code != o.code ? code < o.code : number < o.number; }
  };
  // The key a record or request names; nothing when out of range.
  std::optional<Key> KeyOf(uint32_t get_code, const uint8_t* bytes, std::size_t size) const;
  std::vector<uint8_t> Default(const RecordSpec& spec, int channel, uint32_t kind) const;

  bool nvr_;
  int channels_;
  std::map<Key, std::vector<uint8_t>> records_;
  std::vector<std::vector<uint8_t>> users_;
};

// The 372-byte device information: size word, device type code and model
// (subtype) code as decimal texts, serial number, model name, versions and
// the channel count at byte 368.
std::vector<uint8_t> MakeDeviceInfo(bool nvr, int channels);

}  // namespace ipcsim

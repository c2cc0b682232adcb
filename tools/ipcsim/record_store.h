// The camera's configuration records: one record per numbered get code with
// the size the camera keeps, the set code that writes it, the eight user
// accounts and the device information.
//
// Camera-side choices (the client leaves these to the device):
// - A get answers the whole record, whatever size the request had.
// - A set may carry up to the record's size; its bytes overwrite the start
//   of the record. A longer set is refused.
// - Records are kept once per code, not per channel; user accounts are kept
//   per index.
// - Get 0x1000001E whose request starts with the size word 164 and names an
//   account at byte 8 in printable characters (password at byte 40) answers
//   that account, or refuses when they do not match; one that names none
//   answers the account at the index in the second word; any other request (the direct
//   login's) answers the account that sent the command.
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

  // The record of a get code (a copy), nothing when the camera keeps none.
  std::optional<std::vector<uint8_t>> Get(uint32_t get_code) const;
  // Replaces a record whole (tests prepare contents this way).
  void Put(uint32_t get_code, std::vector<uint8_t> record);
  // A set: false when the code is unknown or the payload too long.
  bool Set(uint32_t set_code, const std::vector<uint8_t>& payload);

  // The 164-byte record of account `index` (0..7).
  std::vector<uint8_t> UserRecord(int index) const;
  // The account with this name and password, or -1.
  int FindAccount(const std::string& name, const std::string& password) const;
  // The password of the account with this name.
  std::optional<std::string> PasswordOf(const std::string& name) const;
  void SetAccount(int index, const Account& account);
  bool SetUserRecord(const std::vector<uint8_t>& payload);

 private:
  std::map<uint32_t, std::vector<uint8_t>> records_;
  std::vector<std::vector<uint8_t>> users_;
};

// The 372-byte device information: size word, device type code and model
// (subtype) code as decimal texts, serial number, model name, versions and
// the channel count at byte 368.
std::vector<uint8_t> MakeDeviceInfo(bool nvr, int channels);

}  // namespace ipcsim

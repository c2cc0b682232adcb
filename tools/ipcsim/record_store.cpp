#include "record_store.h"

#include <algorithm>
#include <cstring>

#include "device_frame.h"

namespace ipcsim {
namespace {

void PutText(std::vector<uint8_t>& rec, std::size_t at, std::size_t width, const std::string& text) {
  const std::size_t n = std::min(text.size(), width - 1);
  std::memcpy(rec.data() + at, text.data(), n);
}

std::string TextAt(const std::vector<uint8_t>& rec, std::size_t at, std::size_t width) {
  std::size_t n = 0;
  while (n < width && rec[at + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(rec.data() + at), n);
}

std::vector<uint8_t> MakeUser(int index, const Account& a) {
  std::vector<uint8_t> rec(kUserRecordSize, 0);
  PutU32(rec, 0, kUserRecordSize);
  PutU32(rec, 4, static_cast<uint32_t>(index));
  PutText(rec, 8, 32, a.name);
  PutText(rec, 40, 32, a.password);
  std::memcpy(rec.data() + 72, a.rights, sizeof a.rights);
  return rec;
}

}  // namespace

const std::vector<RecordSpec>& RecordSpecs() {
  static const std::vector<RecordSpec> specs = {
      {0x10000001, 0, 372},   {0x10000004, 264, 76},  {0x10000007, 267, 32},  {0x10000008, 268, 200},
      {0x10000009, 269, 60},  {0x1000000D, 273, 568}, {0x1000000E, 274, 56},  {0x10000010, 277, 688},
      {0x10000011, 278, 188}, {0x10000014, 0, 136},   {0x10000016, 0, 208},   {0x10000017, 284, 16},
      {0x10000018, 285, 244}, {0x10000019, 286, 212}, {0x1000001A, 287, 284}, {0x1000001B, 288, 16},
      {0x1000001C, 290, 780}, {0x1000001D, 291, 608}, {0x1000001E, 293, 164}, {0x10000021, 296, 188},
      {0x10000025, 300, 432}, {0x10000026, 301, 148},
  };
  return specs;
}

std::optional<RecordSpec> SpecForGet(uint32_t get_code) {
  for (const auto& s : RecordSpecs())
    if (s.get_code == get_code) return s;
  return std::nullopt;
}

std::optional<RecordSpec> SpecForSet(uint32_t set_code) {
  if (set_code == 0) return std::nullopt;
  for (const auto& s : RecordSpecs())
    if (s.set_code == set_code) return s;
  return std::nullopt;
}

std::vector<uint8_t> MakeDeviceInfo(bool nvr, int channels) {
  std::vector<uint8_t> rec(372, 0);
  PutU32(rec, 0, 372);
  PutText(rec, 4, 32, "16778769");
  PutText(rec, 36, 32, nvr ? "370671625" : "370671620");
  PutText(rec, 72, 32, "SIM0000001");
  PutText(rec, 104, 32, "SIMDEV0001");
  PutText(rec, 136, 32, nvr ? "JW_NVR_SIM" : "JW_IPC_SIM");
  PutText(rec, 168, 32, nvr ? "Simulated NVR" : "Simulated camera");
  PutText(rec, 200, 32, "HW1.0");
  PutText(rec, 232, 32, "SW1.0");
  PutText(rec, 264, 68, "2013-08-15 00:00:00");
  PutText(rec, 332, 36, "00:11:22:33:44:55");
  PutU32(rec, 368, static_cast<uint32_t>(channels));
  return rec;
}

RecordStore::RecordStore(bool nvr, int channels, const std::string& admin_user,
                         const std::string& admin_password) {
  for (const auto& s : RecordSpecs()) {
    if (s.get_code == kUserGetCode) continue;  // kept per account below
    std::vector<uint8_t> rec(s.size, 0);
    if (s.get_code != 0x10000016) PutU32(rec, 0, s.size);
    records_[s.get_code] = std::move(rec);
  }
  records_[kDeviceInfoCode] = MakeDeviceInfo(nvr, channels);
  Account admin;
  admin.name = admin_user;
  admin.password = admin_password;
  std::fill(std::begin(admin.rights), std::end(admin.rights), 1);
  users_.push_back(MakeUser(0, admin));
  for (int i = 1; i < kUserCount; ++i) users_.push_back(MakeUser(i, Account{}));
}

std::optional<std::vector<uint8_t>> RecordStore::Get(uint32_t get_code) const {
  const auto it = records_.find(get_code);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

void RecordStore::Put(uint32_t get_code, std::vector<uint8_t> record) {
  records_[get_code] = std::move(record);
}

bool RecordStore::Set(uint32_t set_code, const std::vector<uint8_t>& payload) {
  const auto spec = SpecForSet(set_code);
  if (!spec || payload.size() > spec->size) return false;
  if (set_code == kUserSetCode) return SetUserRecord(payload);
  auto& rec = records_[spec->get_code];
  if (rec.size() < payload.size()) rec.resize(payload.size());
  std::copy(payload.begin(), payload.end(), rec.begin());
  return true;
}

std::vector<uint8_t> RecordStore::UserRecord(int index) const {
  return users_.at(static_cast<std::size_t>(index));
}

int RecordStore::FindAccount(const std::string& name, const std::string& password) const {
  for (int i = 0; i < kUserCount; ++i) {
    const auto& rec = users_[static_cast<std::size_t>(i)];
    const std::string n = TextAt(rec, 8, 32);
    if (!n.empty() && n == name && TextAt(rec, 40, 32) == password) return i;
  }
  return -1;
}

std::optional<std::string> RecordStore::PasswordOf(const std::string& name) const {
  for (const auto& rec : users_)
    if (!name.empty() && TextAt(rec, 8, 32) == name) return TextAt(rec, 40, 32);
  return std::nullopt;
}

void RecordStore::SetAccount(int index, const Account& account) {
  users_.at(static_cast<std::size_t>(index)) = MakeUser(index, account);
}

bool RecordStore::SetUserRecord(const std::vector<uint8_t>& payload) {
  if (payload.size() < 8) return false;
  const uint32_t index = GetU32(payload.data() + 4);
  if (index >= kUserCount) return false;
  auto& rec = users_[index];
  std::copy(payload.begin(), payload.end(), rec.begin());
  return true;
}

}  // namespace ipcsim

/*
 * Collects what device searches report and prepares texts for the result rows. LanSearchStore
 * turns raw answers into pairs of address and MAC, and RememberedIds tells whether an id is new.
 * The methods of both take a lock, so answers can arrive on one thread while another reads;
 * Results() hands out a copy for that reason.
 */
#include "core/device_manager/search_results.h"

#include <algorithm>
#include <cstdio>

#include "ini/ini_profile.h"

namespace palomer {
namespace {

constexpr int kAddressOffset = 17;
constexpr int kMacOffset = 30;

bool Contains(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

SearchRowDefaults LoadSearchRowDefaults(const std::string& profile_path) {
  SearchRowDefaults d;
  char buf[64];
  // A missing or empty key returns 0, and the default already in the struct stays.
  if (platform::ini::GetPrivateProfileString("DeviceSearch", "DefaultUser", "", buf, sizeof buf, profile_path) > 0)
    d.user = buf;
  if (platform::ini::GetPrivateProfileString("DeviceSearch", "DefaultPassword", "", buf, sizeof buf, profile_path) > 0)
    d.password = buf;
  return d;
}

std::string MacText(const unsigned char* b) {
  // Six pairs of digits, five colons and the NUL make 18.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

std::string SearchRowPort(std::string_view model, std::string_view http_port) {
  return model == "JW_NVR" ? std::string("8200") : std::string(http_port);
}

int LanSearchStore::Add(const unsigned char* record, int length) {
  if (!record || length != kRecordSize) return -1;
  const unsigned char* a = record + kAddressOffset;
  if ((a[0] | a[1] | a[2] | a[3]) == 0) return 0;
  char address[16];
  std::snprintf(address, sizeof address, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  const std::string mac = MacText(record + kMacOffset);

  std::lock_guard guard(lock_);
  if (Contains(remembered_, mac)) return 0;
  remembered_.push_back(mac);
  remembered_.push_back(address);
  // results_ outlives ForgetRemembered, so a device answering again after it passes the first
  // check; this second one keeps it from being listed twice. A new device beyond kCapacity is
  // remembered but not listed.
  const bool known = std::any_of(results_.begin(), results_.end(), [&](const auto& r) { return r.mac == mac; });
  if (!known && results_.size() < kCapacity) results_.push_back({address, mac});
  return 0;
}

std::vector<LanSearchResult> LanSearchStore::Results() const {
  std::lock_guard guard(lock_);
  return results_;
}

void LanSearchStore::ForgetRemembered() {
  std::lock_guard guard(lock_);
  remembered_.clear();
}

bool RememberedIds::Remember(std::string_view id) {
  std::lock_guard guard(lock_);
  // Tested before the id is added and under the same lock, so two threads bringing the same new id
  // cannot both get true.
  const bool first = !Contains(ids_, id);
  ids_.emplace_back(id);
  return first;
}

void RememberedIds::Clear() {
  std::lock_guard guard(lock_);
  ids_.clear();
}

}  // namespace palomer

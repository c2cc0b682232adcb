// What the add-device dialog keeps of the two searches: the devices the
// LAN search found (address and MAC, kept for the dialog's life, each MAC
// once), and the device identifiers multicast replies brought since the
// last refresh. Library threads add, the window thread reads; both sides
// take the store's lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace palomer {

struct LanSearchResult {
  std::string address;
  std::string mac;
};

class LanSearchStore {
 public:
  static constexpr std::size_t kCapacity = 260;
  static constexpr int kRecordSize = 36;

  // One record of the LAN search callback: -1 for a record of another
  // size, else 0. A MAC already seen, a record without address (the
  // search's closing record when nothing answered) or a full table adds
  // nothing.
  int Add(const unsigned char* record, int length);
  std::vector<LanSearchResult> Results() const;
  // Forgets the MACs seen since the last refresh (the results stay).
  void ForgetRemembered();

 private:
  mutable std::mutex lock_;
  std::vector<LanSearchResult> results_;
  std::vector<std::string> remembered_;
};

class RememberedIds {
 public:
  // True the first time an identifier is seen since the last Clear().
  bool Remember(std::string_view id);
  void Clear();

 private:
  std::mutex lock_;
  std::vector<std::string> ids_;
};

// The credentials every new search row starts with (the operator corrects
// them with Edit Device): the devices' factory account.
struct SearchRowDefaults {
  std::string user = "Admin";
  std::string password = "240517";
};
// The defaults, or the values "DefaultUser" and "DefaultPassword" of
// section "DeviceSearch" of the private profile where it has them.
SearchRowDefaults LoadSearchRowDefaults(const std::string& profile_path);

// "AA:BB:CC:DD:EE:FF" of six bytes, upper-case hexadecimal.
std::string MacText(const unsigned char* bytes);
// The port a multicast reply's row shows: "8200" for the model "JW_NVR",
// else the reply's web port text.
std::string SearchRowPort(std::string_view model, std::string_view http_port);

}  // namespace palomer

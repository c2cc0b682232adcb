// What the simulated device keeps of its configuration: every record as
// opaque bytes, per method family (the Get and Set methods of one setting
// share a family) and per index or interface name, seeded with plausible
// first contents.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mctp_wire.h"

namespace dvrsim {

struct MctpSimDevice {
  int channels = 4;
  int alarm_inputs = 4;
  std::string model_number = "38418";  // decimal text of the device information
  std::string name = "DVRSIM";  // also the name of its one network interface
  uint16_t web_port = 80;
  uint16_t rpc_port = 0;
  // The media port: where the device serves streams (its device port).
  // The configuration calls name it the MCTP server port.
  uint16_t media_port = 0;
};

// The family of a method: its name with the first "_Set" made "_Get"
// (the group change writes the group list).
std::string MethodFamily(std::string_view method);

struct StoredEntry {
  Bytes bytes;        // a record, or the records of an array back to back
  int32_t count = 1;  // records in an array
};

class MctpRecordStore {
 public:
  explicit MctpRecordStore(MctpSimDevice device);

  // The entry of family and key, created with its first contents (a
  // zero-filled record of record_size unless the device seeds it).
  StoredEntry& At(const std::string& family, const std::string& key, uint32_t record_size);
  std::optional<StoredEntry> Find(const std::string& family, const std::string& key) const;
  void Put(const std::string& family, const std::string& key, StoredEntry entry);
  // Back to the first contents (factory settings).
  void Reset();

  const MctpSimDevice& Device() const { return device_; }

 private:
  void Seed();

  MctpSimDevice device_;
  std::map<std::pair<std::string, std::string>, StoredEntry> entries_;
};

}  // namespace dvrsim

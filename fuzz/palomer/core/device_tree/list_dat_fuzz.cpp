// list.dat and config.dat bytes of any shape: parsing never reads out of
// bounds; what was read whole, or kept of damaged bytes as the start keeps
// it, serializes to bytes that read whole and parse back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/device_tree/device_list_file.h"
#include "base_services/local_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  palomer::DeviceLists lists;
  if (!palomer::ParseDeviceList(bytes, &lists)) palomer::KeepWhatHoldsTogether(&lists);
  const std::string once = palomer::SerializeDeviceList(lists);
  palomer::DeviceLists again;
  // What the program writes of any list it read reads whole.
  if (!palomer::ParseDeviceList(once, &again)) std::abort();
  if (palomer::SerializeDeviceList(again) != once) std::abort();

  const palomer::LocalPathConfig paths = palomer::DecodeLocalPaths(bytes);
  if (palomer::EncodeLocalPaths(palomer::DecodeLocalPaths(palomer::EncodeLocalPaths(paths))) !=
      palomer::EncodeLocalPaths(paths))
    std::abort();
  return 0;
}

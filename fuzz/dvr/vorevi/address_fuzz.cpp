// The address classifier and the directory server list on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vorevi/net_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string text = input;
  const auto kind = vorevi::NetSettings::ClassifyAddress(text);
  // A dotted result is plain decimal that classifies the same again.
  if (kind == vorevi::AddressKind::kDotted || kind == vorevi::AddressKind::kTooManyZeros) {
    std::string again = text;
    if (vorevi::NetSettings::ClassifyAddress(again) != kind || again != text) std::abort();
  }
  for (const auto& server : vorevi::NetSettings::ParseServerList(input, 8888))
    if (server.host.empty() || server.port == 0) std::abort();
  return 0;
}

// Datagrams as a device, or anyone on the network, may send them to the
// search client: search replies, query replies and announcements. The
// client identifier of the seeds is "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"
// and its current search CSeq is 7.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "devs/client/dev_search_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  devs::DevSearchDispatcher dispatcher(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", [](const char*, const DevSearchDeviceRecord&) {},
      [](const char*, const DevSearchQueryReply&) {});
  dispatcher.SetSearchCseq(7);
  dispatcher.AddPendingQuery({"9", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef", "query"});
  dispatcher.HandleDatagram({data, size});

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  DevSearchDeviceRecord record;
  devs::FillDeviceRecord(text, text, &record);
  return 0;
}

// The multicast device search client ("DOV/1.0"): it joins the search
// group, sends a SEARCH to the devices' port and reports every device that
// answers (and every "REGISTER" announcement that reaches it) as one
// DevSearchDeviceRecord through the application's result callback.
//
// One client per process. The add-device dialog initialises it when it
// opens, sets its result callback and starts a search for each refresh,
// and uninitialises it when it closes. Callbacks run on the client's
// receive thread; uninitialisation stops and joins that thread, so no
// callback runs after DevSearchUninit returns.
#pragma once

#include <cstdint>

#include "devs/client/dev_search_dispatch.h"
#include "devs/client/dev_search_record.h"

struct DevSearchContext;

// kind: "200" for a search reply, "REGISTER" for an announcement. The
// record is valid during the call only. The result is ignored.
using DevSearchResultCallback = int (*)(DevSearchContext* context, const char* kind,
                                        const DevSearchDeviceRecord* record, void* user);
using DevSearchInfoCallback = int (*)(DevSearchContext* context, const char* status,
                                      const DevSearchQueryReply* pair, int user);

// Initialises the client on group 239.255.255.250, local port 8004,
// destination port 8002, 3-second waits. Always 0; a failed start leaves
// the client uninitialised (every later call reports it).
int DevSearchInit();
// Stores the application's result callback and its user pointer.
int DevSearchSetResultCallback(DevSearchResultCallback callback, void* user);
// Sends one SEARCH.
int DevSearchStart();
// Stops the client and joins its receive thread: 0, kBadArgument when no
// client was ever made, kNotInitialised when it is not running.
int DevSearchUninit();
int DevSearchSetInfoCallback(DevSearchInfoCallback callback, int user);
// Sends a "CMD" query with `query` as its body to the device whose
// 32-character identifier *device_id points to; its answer comes through
// the info callback.
int DevSearchQueryDevice(const char* const* device_id, const char* query);

// The client's start: opens the socket (joined to `group`, bound to
// `local_port`), starts the receive thread and makes the client identifier.
// 0, kBadArgument, kAlreadyInitialised, kSocketSetupFailed, kNoMemory or
// kThreadNotStarted.
int QZ_VSCP_DEVSCLI_INIT(const char* group, std::uint16_t local_port, const char* destination,
                         std::uint16_t destination_port, int timeout_seconds, DevSearchContext** out);
// Builds and sends one SEARCH (a failed send is not reported): 0,
// kBadArgument without a context, kNotInitialised.
int DevSearchSend(DevSearchContext* context);

namespace devs {
// The client identifier while initialised ("" otherwise).
std::string ClientIdentifier();
// The CSeq the next request will carry (for tests of the counter's wrap).
void SetNextRequestCounter(std::uint32_t value);
}  // namespace devs

// First contents of the simulated device's network settings that its own
// menu sets up: the DHCP client (off), PPPoE (off, with an account kept),
// one dynamic-DNS entry and the mobile-client access record and port.
#pragma once

#include "record_store.h"

namespace dvrsim {

void SeedNetworkRecords(const MctpSimDevice& device, MctpRecordStore& store);

}  // namespace dvrsim

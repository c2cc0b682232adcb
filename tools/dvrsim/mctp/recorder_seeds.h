// First contents of the simulated device's recording settings: one
// attribute record and one week schedule record per video channel, each
// starting with its channel number, as the device keeps them after its
// factory set-up and a few changes by its own menu.
#pragma once

#include "record_store.h"

namespace dvrsim {

void SeedRecorderRecords(const MctpSimDevice& device, MctpRecordStore& store);

}  // namespace dvrsim

// First contents of the simulated device's alarm settings: one motion
// detection record per video channel, the alarm-input record and the
// alarm-output record, as the device keeps them after its factory set-up
// and a few changes by its own menu.
#pragma once

#include "record_store.h"

namespace dvrsim {

void SeedAlarmRecords(const MctpSimDevice& device, MctpRecordStore& store);

}  // namespace dvrsim

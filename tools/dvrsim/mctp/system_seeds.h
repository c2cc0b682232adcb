// First contents of the simulated device's system settings: the system
// record (language, video standard, time zone), the daylight-saving rule,
// the SMS alarm account and one PTZ decoder entry per video channel, as the
// device keeps them after its set-up by its own menu.
#pragma once

#include "record_store.h"

namespace dvrsim {

void SeedSystemRecords(const MctpSimDevice& device, MctpRecordStore& store);

}  // namespace dvrsim

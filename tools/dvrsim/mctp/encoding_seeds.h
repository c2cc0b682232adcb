// First contents of the simulated device's video encoding: one record per
// channel for the record stream (index 0) and one for the network stream
// (index 1), as a device of its model leaves the factory.
//
// The encoder of a model takes a number of CIF pictures a second over all
// its channels, counting an HD1 picture as two and a D1 picture as four. A
// device ships with PAL and records every channel at CIF and 25 pictures a
// second when its encoder takes that, otherwise at CIF and the highest
// whole rate its encoder takes on every channel, so its own settings never
// ask more of the encoder than it has.
#pragma once

#include "record_store.h"

namespace dvrsim {

// Stores both streams' records.
void SeedEncodingRecords(const MctpSimDevice& device, MctpRecordStore& store);

}  // namespace dvrsim

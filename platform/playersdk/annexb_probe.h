// Whether the first bytes of a file are a raw H.264 Annex-B stream: a start
// code at the very start, then a sequence and a picture parameter set before
// the first slice, with only delimiters, SEI messages and parameter set
// extensions beside them. Containers never begin that way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace playersdk {

// How many of a file's first bytes the test needs at most.
constexpr std::size_t kAnnexBProbeBytes = 64 * 1024;

bool StartsAsAnnexB(const uint8_t* data, std::size_t size);

}  // namespace playersdk

// The receive loop of a clip download and of a playback by time: the
// device announced a total and sends that many bytes on the connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace jwnet {

inline constexpr std::size_t kBulkBlockSize = 102400;

// Receives up to `total` bytes in blocks of at most kBulkBlockSize (each
// wait at most kReceiveWaitMs) and hands every non-empty block to `block`.
// Ends when the total has arrived, `running` turns false, or more than
// three receives in a row bring nothing. Returns the bytes received.
uint64_t ReceiveBulk(int fd, uint64_t total, const std::atomic<bool>& running,
                     const std::function<void(const char* data, int length)>& block);

}  // namespace jwnet

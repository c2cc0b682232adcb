// Shared steps of the exports: find the device behind a handle, check a
// channel, and keep every exception inside the library.
#pragma once

#include <new>

#include "XJ_VorEvi.h"
#include "vorevi/device_open.h"

namespace vorevi {

inline constexpr int kMaxChannel = 16;

inline bool ValidChannel(int channel) { return channel >= 0 && channel <= kMaxChannel; }

// Runs `body` and turns an exception into a status code.
template <class Body>
int Guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return QZ_DVR_NET_E_NO_MEMORY;
  } catch (...) {
    return QZ_DVR_NET_E_NO_MEMORY;
  }
}

// Runs `body(device)` on the open device behind `handle`, or answers
// QZ_DVR_NET_E_ARGUMENT for a handle that names none.
template <class Body>
int WithDevice(QZ_DVR_NET_HANDLE handle, Body&& body) {
  return Guarded([&]() -> int {
    const auto device = Devices().Find(handle);
    if (!device) return QZ_DVR_NET_E_ARGUMENT;
    return body(*device);
  });
}

// The same after checking the channel (0 to 16) first.
template <class Body>
int WithChannel(QZ_DVR_NET_HANDLE handle, int channel, Body&& body) {
  if (!ValidChannel(channel)) return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(handle, std::forward<Body>(body));
}

}  // namespace vorevi

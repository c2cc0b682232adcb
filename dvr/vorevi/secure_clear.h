// Clearing memory that held credentials so that the compiler cannot drop
// the writes as dead stores.
#pragma once

#include <string.h>

#include <cstddef>

namespace vorevi {

inline void SecureClear(void* p, std::size_t n) {
  if (p != nullptr && n != 0) ::explicit_bzero(p, n);
}

}  // namespace vorevi

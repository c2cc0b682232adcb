// Exports of the small services: address check, directory lookup, MD5.
#include <cstring>
#include <string>

#include "XJ_VorEvi.h"
#include "vorevi/directory_lookup.h"
#include "vorevi/export_guard.h"
#include "vorevi/host_address.h"
#include "vorevi/md5_digest.h"

namespace {

// The digest texts handed out: one per kind and per calling thread, valid
// until that thread's next call of the same kind.
thread_local char t_memory_digest[33];
thread_local char t_file_digest[33];

const char* Keep(const std::string& hex, char (&buffer)[33]) {
  if (hex.size() != 32) return nullptr;
  std::memcpy(buffer, hex.c_str(), 33);
  return buffer;
}

}  // namespace

extern "C" {

QZ_DVR_NET_API int QZ_DVR_NET_GetHostByName(const char* address, char* out) {
  if (address == nullptr || out == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  return vorevi::Guarded([&] {
    std::string dotted;
    const int rc = vorevi::ResolveAddress(address, &dotted);
    if (rc == QZ_DVR_NET_OK) std::memcpy(out, dotted.c_str(), dotted.size() + 1);
    return rc;
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_GetDvrIpPort(const char* identifier, QZ_DVR_NET_DVR_ADDR_S* reply) {
  static_assert(sizeof(QZ_DVR_NET_DVR_ADDR_S) == vorevi::kDirectoryRecordSize);
  if (identifier == nullptr || reply == nullptr) return 0;
  const int found = vorevi::Guarded([&] {
    return vorevi::LookUpDevice(identifier, reinterpret_cast<std::uint8_t*>(reply)) ? 1 : 0;
  });
  return found == 1 ? 1 : 0;
}

QZ_DVR_NET_API const char* QZ_DVR_NET_GetMD5Code(const char* data, int length) {
  if (data == nullptr || length < 0) return nullptr;
  try {
    if (length != 0) return Keep(vorevi::Md5Hex(data, static_cast<std::size_t>(length)), t_memory_digest);
    const auto hex = vorevi::Md5HexOfFile(data);
    return hex ? Keep(*hex, t_file_digest) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"

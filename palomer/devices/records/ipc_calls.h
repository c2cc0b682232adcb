// The configuration calls of the camera library on record bytes: a get
// sends `*size` bytes of `bytes` as its request and leaves the reply there
// (never more than *size bytes; *size becomes its length), a set sends
// `size` bytes (none for a command). `login` is a camera session's login
// handle; results are the library's (0 success, ipc::kRefused a refusal).
#pragma once

#include <cstdint>

namespace palomer::devices::records::ipc {

int GetConfig(void* login, std::uint32_t code, std::uint8_t* bytes, unsigned* size);
int SetConfig(void* login, std::uint32_t code, const std::uint8_t* bytes, unsigned size);

}  // namespace palomer::devices::records::ipc

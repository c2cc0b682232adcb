// Diagnostic lines of the library on standard output. They never carry
// credentials or request bytes; nothing depends on them.
#pragma once

namespace jwnet {

void Diag(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace jwnet

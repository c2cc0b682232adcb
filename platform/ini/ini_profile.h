// The Windows private-profile calls, by the names callers know, on IniFile.
// Results are UTF-8, cut to the caller's buffer size minus one byte without
// splitting a character, and always NUL-terminated when the size is not 0.
#pragma once

#include <cstddef>
#include <string>

namespace platform::ini {

// Copies the value of `key` in `section` of `file` into `buf`, or `def`
// (an empty string when null) when the file, section or key is missing.
// A null `key` lists the section's keys, a null `section` lists the
// sections, each NUL-terminated with a final extra NUL. Returns the number
// of bytes copied, not counting the terminating NUL.
std::size_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                    char* buf, std::size_t size, const std::string& file);

// The value as an integer: optional sign and leading decimal digits; `def`
// when missing, 0 when the value does not start with a number.
int GetPrivateProfileInt(const char* section, const char* key, int def, const std::string& file);

// Writes `value` under `key` in `section`, creating file and section as
// needed. A null `value` removes the key; a null `key` removes the section.
// `mode` applies to a new file. Returns false when the file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file, unsigned mode = 0644);

// Copies `text` into `buf` of `size` bytes as the calls above do; returns
// the bytes copied. Shared with callers that cut texts to fixed fields.
std::size_t CopyCut(const std::string& text, char* buf, std::size_t size);

}  // namespace platform::ini

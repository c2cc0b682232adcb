// MD5 digests of a memory block or a file as 32 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vorevi {

std::string Md5Hex(const void* data, std::size_t length);
// Nothing when the file cannot be opened or read.
std::optional<std::string> Md5HexOfFile(const std::string& path);

}  // namespace vorevi

// A size of a file or of a drive's space as the operator reads it.
#pragma once

#include <cstdint>
#include <string>

namespace palomer {

enum class SizeStyle {
  kShort,  // "600K" (whole KiB, rounded up) under 1 MiB, else "3.0M" (MiB): recordings and downloads
  kDrive,  // "1.5 MB", or "12.3 GB" from 1 GB on (powers of ten, as drives are sold): a drive's space
};

std::string SizeText(std::uint64_t bytes, SizeStyle style);

}  // namespace palomer

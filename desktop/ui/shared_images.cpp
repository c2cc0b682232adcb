#include "ui/shared_images.h"

#include <cstdlib>

namespace palomer::ui {
namespace {

// The variable Qt's X platform reads: set (to anything), no shared memory.
constexpr const char* kNoSharedImages = "QT_XCB_NO_MITSHM";

}  // namespace

bool SharedImagesFit(std::uint64_t limit) { return limit == 0 || limit >= kDescriptorsForSharedImages; }

bool ChooseSharedImages(std::uint64_t limit) {
  if (!SharedImagesFit(limit)) ::setenv(kNoSharedImages, "1", 0);
  return std::getenv(kNoSharedImages) != nullptr;
}

}  // namespace palomer::ui

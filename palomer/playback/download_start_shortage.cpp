#include "playback/download_start_shortage.h"

#include <utility>

#include "base_services/open_file_limit.h"

namespace palomer::playback {

StartFailure WithDescriptorShortage(StartFailure why, int error) {
  // Only what opens a descriptor here can have failed for want of one.
  if (why.key != "IDS_DOWN_UNREACHABLE" && why.key != "IDS_DOWN_CANNOTCREATE") return why;
  const int shortage = DescriptorShortageOf(error);
  if (shortage == 0) return why;
  return {"IDS_DOWN_NO_DESCRIPTORS", ErrorReason(shortage)};
}

}  // namespace palomer::playback

// A download that could not start because this computer ran out of
// descriptors (the device's connection or the file could not be opened):
// told with the system's reason and the limit in force, never as the
// device out of reach or the download folder at fault.
#pragma once

#include "playback/playback_source.h"

namespace palomer::playback {

// `why`, the reason of a start that just failed, leaving `error` (its
// errno): a connection or a file that could not be opened is
// "IDS_DOWN_NO_DESCRIPTORS" with the reason ("Too many open files; limit
// 48") when the descriptors ran out; any other reason stays as it is.
StartFailure WithDescriptorShortage(StartFailure why, int error);

}  // namespace palomer::playback

// The names this program gives its recordings below the record folder:
// "IP_<address>/<YYYYMM>/ch<NN>/ch<14 digits>-<YYMMDD>-<hhmmss>.avi", where
// the device folder may carry the port ("IP_<address>_<port>") and the
// file a "-<n>" before ".avi" when its plain name was in use. The disk
// recycling deletes nothing else.
#pragma once

#include <string_view>

namespace palomer {

// Whether `relative` (below the record folder, '/'-separated) names one of
// the program's recordings.
bool IsRecordingPath(std::string_view relative);

}  // namespace palomer

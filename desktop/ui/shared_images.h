// Whether the windows' pictures go to the X server through shared memory.
// Qt's X platform makes each window's picture in memory shared with the X
// server (MIT-SHM), which the server hands over as a descriptor whenever
// the picture is made or resized; a process with no descriptor free cannot
// take it and waits for it for ever, its window frozen. Where the
// program's descriptors can run out, the pictures go over the X
// connection instead, which takes none. The platform reads the choice once,
// when the QApplication is made.
#pragma once

#include <cstdint>

namespace palomer::ui {

// Under a limit of fewer open descriptors than this, a full wall of live
// windows, their recordings and their devices may take them all.
inline constexpr std::uint64_t kDescriptorsForSharedImages = 4096;

// Whether pictures may use shared memory under a limit of `limit` open
// descriptors (0: unlimited).
bool SharedImagesFit(std::uint64_t limit);
// Made before the QApplication: under a limit they do not fit, pictures go
// without shared memory (QT_XCB_NO_MITSHM), unless the environment already
// chose. True when they go without.
bool ChooseSharedImages(std::uint64_t limit);

}  // namespace palomer::ui

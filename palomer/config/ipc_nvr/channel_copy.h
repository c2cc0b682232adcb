// The copy flow of the per-channel pages of cameras and NVRs: the
// copy-to-channels picker is run for the current channel of the page's
// session; when the operator applies, the page copies its in-memory
// record(s) of the source channel over those of every ticked channel. Nothing
// is sent; the page's Save writes the copies with their own channel numbers.
#pragma once

#include <functional>

class CDeviceIpcam;

namespace palomer::config {

class CDlgCopyChannelTo;

// Runs `picker` for `source` (a valid channel, checked by the page) and
// calls `copy(target)` for every ticked channel below `count` other than
// the source, before the picker closes.
void RunChannelCopy(CDlgCopyChannelTo& picker, CDeviceIpcam* session, int source, int count,
                    const std::function<void(int target)>& copy);

}  // namespace palomer::config

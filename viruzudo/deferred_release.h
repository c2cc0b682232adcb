// Ends players taken out of their decoder. The caller only tells the player
// to stop: its sound is muted and, once this returns, it calls nothing of the
// program any more (a callback in progress on another thread is waited
// for). A worker thread of the process then waits for the player's thread to
// end and deletes the player, so that neither a picture being decoded nor
// the freeing of buffers, decoder and sound device holds up the caller, and
// a stop asked for from the player's own callback does not wait on itself.
#pragma once

#include <memory>

#include "viruzudo/channel_player_input.h"

namespace viruzudo {

// Tells `player` to stop and hands it to the release worker.
void ReleasePlayer(std::unique_ptr<ChannelPlayerInput> player);

// Waits until every player handed over so far has been released (tests).
void WaitForDeferredReleases();

}  // namespace viruzudo

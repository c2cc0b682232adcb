// Ends players whose stop was asked for on their own thread (from a draw,
// sink or decoded-picture callback): such a player cannot wait for its own
// thread, so it is handed here, and a worker thread of the process stops it
// (waiting for its thread) and deletes it once the callback has returned.
#pragma once

#include <memory>

#include "viruzudo/channel_player_input.h"

namespace viruzudo {

// Stops and deletes `player`: at once, or later on the release worker when
// the calling thread is the player's own.
void ReleasePlayer(std::unique_ptr<ChannelPlayerInput> player);

// Waits until every player handed over so far has been released (tests).
void WaitForDeferredReleases();

}  // namespace viruzudo

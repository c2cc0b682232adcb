#include "live_client/live_session.h"

#include "handle_registry.h"

namespace jwnet {
namespace {

HandleRegistry& Sessions() {
  // Never destroyed: live streams' threads may still look sessions up while
  // the process exits.
  static HandleRegistry& registry = *new HandleRegistry;
  return registry;
}

}  // namespace

void RegisterLiveSession(LiveSession* session) { Sessions().Add(session); }
bool UnregisterLiveSession(LiveSession* session) { return Sessions().Remove(session); }

LiveSession* LiveSessionFromHandle(JW_NET_SESSION handle) {
  return Sessions().Contains(handle) ? static_cast<LiveSession*>(handle) : nullptr;
}

}  // namespace jwnet

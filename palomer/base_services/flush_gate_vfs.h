// A file layer of the database engine over the system's own, for the
// connections that choose it at their open: a flush of a file they opened
// (the engine's xSync) first asks the gate of the thread that flushes,
// which may refuse it, so that the engine's call fails as a failed flush
// does, having written nothing it would still need to flush, or watch it.
// Everything else goes to the system's layer as it is.
#pragma once

#include <functional>

namespace palomer {

struct FlushGate {
  bool refuse = false;            // a flush fails at once
  int refused = 0;                // how many were refused
  std::function<void()> before;  // called before each flush let through
};

// The layer's name for sqlite3_open_v2 (registered on first use), or null
// when the engine has no layer to build on.
const char* FlushGateVfsName();

// The gate of the calling thread's flushes from now on (null: none, every
// flush takes place). The gate must outlive its use.
void SetThreadFlushGate(FlushGate* gate);

}  // namespace palomer

// The codec libraries (libavcodec, libavformat, libswscale) write their own
// complaints about damaged input ("concealing errors", "error while
// decoding MB") to standard error by default: a camera or DVR sending bad
// bytes would fill it. Routed here, they become trace lines, written only
// when tracing is asked for (trace/trace.h).
#pragma once

namespace platform::avlog {

// Installs the route, once per process; every layer calls it before it
// opens a codec or a container. Safe from any thread; the route itself may
// be entered by many decoding threads at once.
void RouteToTrace();

}  // namespace platform::avlog

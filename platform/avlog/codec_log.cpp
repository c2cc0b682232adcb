#include "avlog/codec_log.h"

#include <cstdarg>
#include <mutex>

#include "trace/trace.h"

extern "C" {
#include <libavutil/log.h>
}

namespace platform::avlog {
namespace {

// Longer lines are cut (and still ended).
constexpr int kLineSize = 1024;

void ToTrace(void* context, int level, const char* format, va_list args) {
  // The level the process set still applies (the fuzzers silence the codecs).
  if (level > av_log_get_level() || !trace::Enabled()) return;
  // Whether the next fragment starts a line (and takes the "[h264 @ ...]"
  // prefix): a fragment without a line end is continued by the same thread.
  thread_local int print_prefix = 1;
  char line[kLineSize];
  const int needed = av_log_format_line2(context, level, format, args, line, sizeof line, &print_prefix);
  if (needed < 0 || line[0] == '\0') return;
  if (needed >= kLineSize) {
    line[kLineSize - 2] = '\n';
    line[kLineSize - 1] = '\0';
    print_prefix = 1;
  }
  trace::Line("%s", line);
}

}  // namespace

void RouteToTrace() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(ToTrace); });
}

}  // namespace platform::avlog

# Sourced by the test runners: the environment every test runs in.
# Sound never reaches a real device; Qt draws off screen unless a runner
# provides an X server; sanitizers report with stacks.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-disk}"
export SDL_DISKAUDIOFILE="${SDL_DISKAUDIOFILE:-/dev/null}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# No session bus: without an address, D-Bus clients (SDL's audio start, Qt)
# fork a child to autolaunch one; under the sanitizers a fork from a process
# with threads can leave that child stuck in malloc and its parent waiting on
# it. An address that cannot be reached makes them go on without a bus.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/palomer-tests-have-no-session-bus}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# ThreadSanitizer: Qt, FFmpeg, GStreamer and SDL are not built with it, so the
# memory their own code touches (posted events, thread pools, codec buffers)
# is left out (ignore_noninstrumented_modules); races in our code are reported.
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/tsan.supp:ignore_noninstrumented_modules=1:second_deadlock_stack=1:history_size=4}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0}"

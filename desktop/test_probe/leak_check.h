// The leak check of sanitizer builds, run at the end of main once the
// program's own objects are gone and before the libraries' static objects
// are torn down. The libraries' process-long objects (Qt's D-Bus connection
// thread among them) are still in place then, so what is reported is what
// the program itself lost; their own teardown, which may leave pieces behind
// depending on how its threads end, is not judged. Nothing in other builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PALOMER_LEAK_CHECK_AT_MAIN_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define PALOMER_LEAK_CHECK_AT_MAIN_END 1
#endif
#endif

#ifdef PALOMER_LEAK_CHECK_AT_MAIN_END
#include <sanitizer/lsan_interface.h>
#endif

namespace palomer {

// Reports leaks now (when the build checks for leaks and the run has not
// turned the check off) and ends the process with the sanitizer's exit code
// if there are any; the check at exit then does not run again.
inline void CheckLeaksBeforeLibraryTeardown() {
#ifdef PALOMER_LEAK_CHECK_AT_MAIN_END
  __lsan_do_leak_check();
#endif
}

}  // namespace palomer

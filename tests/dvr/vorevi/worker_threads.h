// How many threads of this process carry a name: the library names its
// threads, so a test can check that a stop left none behind.
#pragma once

#include "support/threads.h"

namespace vorevi::test {

using palomer::test::ThreadsNamed;

}  // namespace vorevi::test

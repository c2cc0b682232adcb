# Warnings, sanitizers and ccache for every target of the project.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)
# Unifont, FFmpeg and Qt headers are system headers; our own code stays warning-free.

if(PALOMER_SANITIZE)
  # Without the dynamic type check: it reads an object's type through a pipe
  # of its own, which cannot be made when every descriptor is taken (as the
  # tests of the open-file limit take them), and then reports a sound object
  # as a fault and ends the process.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

if(PALOMER_TSAN)
  # ThreadSanitizer and AddressSanitizer cannot share a process: each has its
  # own build folder (build/tsan, build/test).
  if(PALOMER_SANITIZE OR PALOMER_FUZZ)
    message(FATAL_ERROR "PALOMER_TSAN cannot be combined with PALOMER_SANITIZE or PALOMER_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(PALOMER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PALOMER_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

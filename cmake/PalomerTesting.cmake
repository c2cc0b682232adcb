# Helpers every test folder uses.
#
# palomer_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [NETNS] [MOUNTNS] [XVFB] [OWN_MAIN] [SERIAL] [TIMEOUT s])
#   One GoogleTest executable per subsystem, registered test by test with CTest.
#   Each test process has a loopback of its own (tests/support/loopback-run.sh);
#   NETNS runs it inside a private network namespace with more interfaces
#   (tests/support/netns-run.sh) instead;
#   MOUNTNS inside a private mount namespace (tests/support/mountns-run.sh),
#   where it may mount small file systems of its own (with NETNS: inside
#   both, as a test with a name server of its own needs);
#   XVFB runs it under a virtual X server (tests/support/xvfb-run.sh); with
#   NETNS too, the server runs inside the namespace.
#   OWN_MAIN: the sources define main() (for example to make a QApplication).
#   SERIAL: its tests run alone, no other test beside them.
#   A test that calls GTEST_SKIP is reported by CTest as skipped, never as passed.
#
# palomer_add_fuzzer(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...] [CORPUS dir])
#   A libFuzzer target in the fuzz configuration; in the test configuration the
#   same entry point replays the corpus files as a regression test. Each target
#   is also listed in <build>/fuzzers.txt (name, program, corpus) for
#   scripts/fuzz.sh. The helpers of fuzz/support/ are on the include path, with
#   INCLUDES; DEFINES are compile definitions of both programs.

function(palomer_add_test name)
  cmake_parse_arguments(T "NETNS;MOUNTNS;XVFB;OWN_MAIN;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE palomer_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The runner scripts set the test environment (tests/support/test-env.sh).
  set(runner ${PROJECT_SOURCE_DIR}/tests/support/test-run.sh)
  if(T_NETNS)
    set(runner ${PROJECT_SOURCE_DIR}/tests/support/netns-run.sh)
    list(APPEND T_LABELS netns)
  endif()
  if(T_MOUNTNS)
    if(T_NETNS)
      list(APPEND runner ${PROJECT_SOURCE_DIR}/tests/support/mountns-run.sh)
    else()
      set(runner ${PROJECT_SOURCE_DIR}/tests/support/mountns-run.sh)
    endif()
    list(APPEND T_LABELS mountns)
  endif()
  if(T_XVFB AND T_MOUNTNS)
    set(runner ${PROJECT_SOURCE_DIR}/tests/support/mountns-run.sh ${PROJECT_SOURCE_DIR}/tests/support/xvfb-run.sh)
  elseif(T_XVFB AND T_NETNS)
    # The virtual X server runs inside the namespace with the test.
    set(runner ${PROJECT_SOURCE_DIR}/tests/support/netns-run.sh ${PROJECT_SOURCE_DIR}/tests/support/xvfb-run.sh)
  elseif(T_XVFB)
    set(runner ${PROJECT_SOURCE_DIR}/tests/support/xvfb-run.sh)
  endif()
  # Every test but those with a namespace of their own runs on a loopback of
  # its own (tests/support/loopback-run.sh).
  if(NOT T_NETNS)
    list(PREPEND runner ${PROJECT_SOURCE_DIR}/tests/support/loopback-run.sh)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "PALOMER_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  # Labels are set on the discovered tests afterwards: a list of them among
  # the discovery's properties would be split into property names and take
  # the timeout and the environment with it.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  # SERIAL: the tests run alone, none beside them (what they measure of a
  # slow drive's flushes holds only without the load of other tests).
  set(serial "")
  if(T_SERIAL)
    set(serial " RUN_SERIAL TRUE")
  endif()
  file(WRITE ${labels_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\"${serial})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

function(palomer_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  if(PALOMER_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/support ${F_INCLUDES})
    target_compile_definitions(${name} PRIVATE ${F_DEFINES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET fuzzers)
      add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    add_test(NAME fuzz.${name}
      COMMAND sh -c "mkdir -p ${dir} && exec $<TARGET_FILE:${name}> -max_total_time=\${PALOMER_FUZZ_SECONDS:-10} -rss_limit_mb=2048 ${dir} ${F_CORPUS}")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY PALOMER_FUZZERS
                 "${name}\t$<TARGET_FILE:${name}>\t${F_CORPUS}")
  elseif(PALOMER_TESTS)
    add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/support ${F_INCLUDES})
    target_compile_definitions(${name}_replay PRIVATE ${F_DEFINES})
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS unit)
  endif()
endfunction()

if(PALOMER_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

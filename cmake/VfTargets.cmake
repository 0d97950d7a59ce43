# Helpers every module uses to declare its tests and benchmarks the same way.

# Environment for every test: headless Qt, sanitizer options, and a home of the test's own
# (test_home.sh) so a test never reads or writes the user's real data or another test's.
# Shared by the whole build: fixture clips made once, and the sound server that
# scripts/sound_server.sh starts in the shared runtime folder.
set(VF_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
set(VF_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  VF_TEST_HOMES=${VF_TEST_HOME}/tests
  VF_TEST_SHARED_CACHE=${VF_TEST_HOME}/shared-cache
  PULSE_SERVER=unix:${VF_TEST_HOME}/runtime/pulse/native
  VF_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
  LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
)
file(MAKE_DIRECTORY ${VF_TEST_HOME}/runtime ${VF_TEST_HOME}/shared-cache)
find_program(VF_ENV_PROGRAM env REQUIRED)

# vf_add_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds])
function(vf_add_test)
  if(NOT VF_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vf_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # gtest_discover_tests splits a list-valued ENVIRONMENT property apart (only its first
  # variable would reach the test), so the environment is applied by running each test, and its
  # discovery, through `env`.
  # Each test process gets its home through test_home.sh.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "${VF_ENV_PROGRAM};${VF_TEST_ENV};/bin/sh;${PROJECT_SOURCE_DIR}/cmake/test_home.sh")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${VF_TEST_ENV}" TIMEOUT ${T_TIMEOUT})
endfunction()

# vf_add_benchmark(NAME name SOURCES ... LIBS ...)
function(vf_add_benchmark)
  if(NOT VF_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()

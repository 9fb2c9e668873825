# SPDX-License-Identifier: GPL-2.0-or-later
include(GoogleTest)

# brisklet_add_test(<name> SOURCES <files...> LIBS <targets...> [PROPERTIES <name> <value>...])
# One GoogleTest executable; every case runs under the offscreen platform, with any further
# test properties given (e.g. a longer TIMEOUT).
function(brisklet_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} brisklet_test_support GTest::gtest GTest::gmock brisklet_options)
  # Where tests find fixtures and the built executables (the simulator, the program).
  target_compile_definitions(${name} PRIVATE
    BRISKLET_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" BRISKLET_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

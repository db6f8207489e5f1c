# Helpers for the project's own targets.

# Strict warnings for the project's own code. Generated code is built without them. The fuzz
# build (clang) keeps the warnings but does not fail on them; the g++ build does.
function(direri_warnings target)
  if(DIRERI_FUZZ)
    # clang flags libstdc++ 12's own use of deprecated helpers (stable_sort); not ours.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-deprecated-declarations)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
endfunction()

# A GoogleTest binary registered with ctest, one ctest entry per test case. The fuzz build
# declares it (so later target_* calls work) but neither builds nor registers it.
#
# PRIVATE_NETWORK runs the whole binary as one ctest entry in a network namespace of its own
# with loopback up, so its tests can listen on fixed ports such as the local environment's 6000
# without clashing with anything else on the machine.
function(direri_test name)
  cmake_parse_arguments(ARG "PRIVATE_NETWORK" "" "SOURCES;LIBS" ${ARGN})
  if(DIRERI_FUZZ)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  direri_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(DIRERI_FUZZ)
    return()
  endif()
  if(ARG_PRIVATE_NETWORK)
    add_test(NAME ${name}
             COMMAND "${PROJECT_SOURCE_DIR}/testkit/run_in_private_network" $<TARGET_FILE:${name}>)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A fuzz target: a source that defines LLVMFuzzerTestOneInput, and a folder of seed inputs.
#
#   direri_fuzz_target(<name> SOURCES <files...> LIBS <libraries...> CORPUS <dir>)
#
# In the fuzz build (DIRERI_FUZZ, clang) it becomes a libFuzzer binary in
# <build>/fuzzers/<name>, with its seeds recorded beside it, built by the `fuzzers` target;
# `./x test` runs each one briefly. In the normal build it becomes a ctest test that replays
# every seed, so an input that once crashed stays fixed.
if(NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(direri_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  direri_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(DIRERI_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
    file(WRITE "${CMAKE_BINARY_DIR}/fuzzers/${name}.corpus" "${ARG_CORPUS}\n")
    add_dependencies(fuzzers ${name})
  else()
    target_link_libraries(${name} PRIVATE fuzz_replay)
    add_test(NAME ${name}.replay COMMAND ${name} "${ARG_CORPUS}")
  endif()
endfunction()

# Helpers for the project's own targets.

# Strict warnings for the project's own code. Generated code is built without them. The fuzz
# build (clang) keeps the warnings but does not fail on them; the g++ build does.
function(direri_warnings target)
  if(DIRERI_FUZZ)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
endfunction()

# A GoogleTest binary registered with ctest, one ctest entry per test case. Not built in the
# fuzz build.
function(direri_test name)
  if(DIRERI_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  direri_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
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

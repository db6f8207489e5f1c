# Helpers for the project's own targets.
#
# Every target includes from two roots: the repository (`"base/context.h"`,
# `"virir/internal/networking/manager.h"`, headers beside their sources) and the generated-code
# folder (`"common/v1/common_types.pb.h"`, `"testkit/forwarding_services.h"`). Libraries are
# named after their folder: the path with "/" as "_" and "internal/" left out
# (`virir/internal/networking` -> `virir_networking`); a folder holding several libraries
# adds a suffix (`virir_networking_live`).

set(DIRERI_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")

# Strict warnings for the project's own code, as errors with both compilers. Generated code is
# built without them.
function(direri_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang flags libstdc++ 12's own use of deprecated helpers (stable_sort); not ours.
    target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
  endif()
endfunction()

# The two include roots, for any target.
function(direri_include_roots target scope)
  target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}")
  target_include_directories(${target} SYSTEM ${scope} "${DIRERI_GENERATED_DIR}")
endfunction()

# A library of the project's own code:
#
#   direri_library(<name> [SOURCES <files...>] [DEPS <libraries...>] [PRIVATE_DEPS <libraries...>])
#
# Without sources it is a header-only (interface) library. DEPS are linked publicly (their
# headers appear in this library's headers), PRIVATE_DEPS only into its own sources.
function(direri_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    direri_include_roots(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    direri_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    direri_include_roots(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# A program of the project's own:
#
#   direri_executable(<name> SOURCES <files...> [DEPS <libraries...>])
function(direri_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  direri_include_roots(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  direri_warnings(${name})
endfunction()

# Precompiled headers for the test binaries: the heavy headers nearly every test reads
# (GoogleTest, GoogleMock, protobuf, gRPC, JSON). Built once, for `direri_test_pch`, and reused
# by every test target, which must therefore be compiled with the same flags. Roughly halves the
# compile time of a typical test file in the sanitizer build. Without a time stamp in the
# precompiled header, the compiler cache can reuse what was compiled with it.
# gRPC compiles its users with -pthread, and a precompiled header only serves files compiled with
# the same setting: every test takes it.
set(DIRERI_TEST_PCH_OPTIONS -pthread)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND DIRERI_TEST_PCH_OPTIONS "SHELL:-Xclang -fno-pch-timestamp")
endif()
function(direri_test_pch)
  file(WRITE "${PROJECT_BINARY_DIR}/test_pch.cpp" "// The precompiled headers of the tests.\n")
  add_library(direri_test_pch STATIC "${PROJECT_BINARY_DIR}/test_pch.cpp")
  direri_include_roots(direri_test_pch PRIVATE)
  direri_warnings(direri_test_pch)
  target_compile_options(direri_test_pch PRIVATE ${DIRERI_TEST_PCH_OPTIONS})
  target_link_libraries(direri_test_pch PRIVATE base GTest::gtest GTest::gmock protobuf::libprotobuf
                        gRPC::grpc++ nlohmann_json::nlohmann_json)
  target_precompile_headers(direri_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <google/protobuf/message.h> <google/protobuf/util/json_util.h>
    <grpcpp/grpcpp.h> <nlohmann/json.hpp> <functional> <memory> <string> <thread> <vector>)
endfunction()

# The same for tests of Qt code, with Qt's own headers added. Qt asks its users for
# position-independent code, and a precompiled header only serves files compiled alike, so these
# are compiled as a program (-fPIE), like the tests that reuse them.
function(direri_qt_test_pch)
  file(WRITE "${PROJECT_BINARY_DIR}/qt_test_pch.cpp"
       "// The precompiled headers of the Qt tests.\nint main() { return 0; }\n")
  add_executable(direri_qt_test_pch "${PROJECT_BINARY_DIR}/qt_test_pch.cpp")
  direri_include_roots(direri_qt_test_pch PRIVATE)
  direri_warnings(direri_qt_test_pch)
  target_compile_options(direri_qt_test_pch PRIVATE ${DIRERI_TEST_PCH_OPTIONS})
  target_link_libraries(direri_qt_test_pch PRIVATE base GTest::gtest GTest::gmock
                        protobuf::libprotobuf gRPC::grpc++ nlohmann_json::nlohmann_json
                        Qt6::Widgets)
  target_precompile_headers(direri_qt_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <google/protobuf/message.h> <grpcpp/grpcpp.h>
    <nlohmann/json.hpp> <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <functional> <memory>
    <string> <thread> <vector>)
endfunction()

# A GoogleTest binary registered with ctest, one ctest entry per test case, discovered when
# ctest runs (so building does not start every test binary).
#
#   direri_test(<name> [PRIVATE_NETWORK] [QT] SOURCES <files...> LIBS <libraries...>)
#
# QT: the tests use Qt (link it among LIBS); they take the Qt tests' precompiled headers.
#
# PRIVATE_NETWORK runs the whole binary as one ctest entry in a network namespace of its own
# with loopback up, so its tests can listen on fixed ports such as the local environment's 6000
# without clashing with anything else on the machine.
function(direri_test name)
  cmake_parse_arguments(ARG "PRIVATE_NETWORK;QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  direri_include_roots(${name} PRIVATE)
  direri_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_QT AND TARGET direri_qt_test_pch)
    target_precompile_headers(${name} REUSE_FROM direri_qt_test_pch)
    target_compile_options(${name} PRIVATE ${DIRERI_TEST_PCH_OPTIONS})
  elseif(TARGET direri_test_pch AND NOT ARG_QT)
    target_precompile_headers(${name} REUSE_FROM direri_test_pch)
    target_compile_options(${name} PRIVATE ${DIRERI_TEST_PCH_OPTIONS})
  endif()
  if(ARG_PRIVATE_NETWORK)
    add_test(NAME ${name}
             COMMAND "${PROJECT_SOURCE_DIR}/testkit/run_in_private_network" $<TARGET_FILE:${name}>)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# A fuzz target: a source that defines LLVMFuzzerTestOneInput, and a folder of seed inputs.
#
#   direri_fuzz_target(<name> SOURCES <files...> LIBS <libraries...> CORPUS <dir>)
#
# In the test build (clang with DIRERI_FUZZ) it is a libFuzzer binary in
# <build>/fuzzers/<name>, with its seeds recorded beside it; `./x test` runs each one briefly,
# and a ctest entry replays every seed (`-runs=0`), so an input that once crashed stays fixed.
# Elsewhere (g++) it links a small main() that replays the seeds the same way.
if(NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(direri_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  direri_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_LIBS})
  add_dependencies(fuzzers ${name})
  if(DIRERI_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzzers")
    file(WRITE "${CMAKE_BINARY_DIR}/fuzzers/${name}.corpus" "${ARG_CORPUS}\n")
    add_test(NAME ${name}.replay COMMAND ${name} -runs=0 "${ARG_CORPUS}")
  else()
    target_link_libraries(${name} PRIVATE testkit_fuzz_replay)
    add_test(NAME ${name}.replay COMMAND ${name} "${ARG_CORPUS}")
  endif()
endfunction()

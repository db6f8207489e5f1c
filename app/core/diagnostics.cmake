# The diagnostics services of the desktop app (included by CMakeLists.txt): append to APP_CORE_SOURCES,
# APP_CORE_DEPS, APP_CORE_PRIVATE_DEPS, APP_CORE_TEST_SOURCES and APP_CORE_TEST_LIBS.
list(APPEND APP_CORE_SOURCES diagnostics_store.cpp diagnostics_upload.cpp diagnostics_reporter.cpp)
list(APPEND APP_CORE_DEPS platform_crash schemas_rules_diagnostics schemas_rules_ids)
list(APPEND APP_CORE_TEST_SOURCES tests/diagnostics_test.cpp tests/diagnostics_reporter_test.cpp)
list(APPEND APP_CORE_TEST_LIBS testkit_grpc testkit_process)
# The tests run the crash child of platform/crash as a real process.
cmake_language(DEFER CALL target_compile_definitions app_core_test PRIVATE
  "CRASH_CHILD_PATH=\"$<TARGET_FILE:crash_child>\"")
cmake_language(DEFER CALL add_dependencies app_core_test crash_child)

# App-state reporting links Qt: a library of its own.
add_subdirectory(appstate)

# The updates services of the desktop app (included by CMakeLists.txt): append to APP_CORE_SOURCES,
# APP_CORE_DEPS, APP_CORE_PRIVATE_DEPS, APP_CORE_TEST_SOURCES and APP_CORE_TEST_LIBS.
#
# The update service (the phase the views show and the three alerts), the updater it drives
# (feed, signed download, unpacking, folder swap, relaunch) and the updater's settings for this
# program.
find_package(LibArchive REQUIRED)
list(APPEND APP_CORE_SOURCES app_update_service.cpp updater.cpp app_updater.cpp
     app_update_service_options.cpp)
list(APPEND APP_CORE_DEPS platform_updates)
list(APPEND APP_CORE_PRIVATE_DEPS platform_process)
list(APPEND APP_CORE_TEST_SOURCES tests/app_update_service_test.cpp tests/updater_test.cpp
     tests/app_updater_test.cpp)
list(APPEND APP_CORE_TEST_LIBS testkit_http testkit_grpc OpenSSL::Crypto LibArchive::LibArchive)

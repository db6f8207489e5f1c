# The updates services of the desktop app (included by CMakeLists.txt): append to APP_CORE_SOURCES,
# APP_CORE_DEPS, APP_CORE_PRIVATE_DEPS, APP_CORE_TEST_SOURCES and APP_CORE_TEST_LIBS.

# The session services of the desktop app (included by CMakeLists.txt): append to APP_CORE_SOURCES,
# APP_CORE_DEPS, APP_CORE_PRIVATE_DEPS, APP_CORE_TEST_SOURCES and APP_CORE_TEST_LIBS.
find_package(ICU REQUIRED COMPONENTS uc i18n)
list(APPEND APP_CORE_SOURCES
  app_context.cpp
  grpc_api_client.cpp
  session_context.cpp
  user_service.cpp)
list(APPEND APP_CORE_PRIVATE_DEPS ICU::uc ICU::i18n)
list(APPEND APP_CORE_TEST_SOURCES
  tests/app_context_test.cpp
  tests/grpc_api_client_test.cpp
  tests/session_context_test.cpp
  tests/user_service_test.cpp)
list(APPEND APP_CORE_TEST_LIBS testkit_grpc)

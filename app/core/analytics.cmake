# The analytics services of the desktop app (included by CMakeLists.txt): append to APP_CORE_SOURCES,
# APP_CORE_DEPS, APP_CORE_PRIVATE_DEPS, APP_CORE_TEST_SOURCES and APP_CORE_TEST_LIBS.
list(APPEND APP_CORE_SOURCES
  analytics_client_context.cpp
  analytics_event.cpp
  analytics_service.cpp
  analytics_state.cpp
  analytics_value.cpp)
list(APPEND APP_CORE_DEPS schemas_rules_ids)
list(APPEND APP_CORE_TEST_SOURCES
  tests/analytics_client_context_test.cpp
  tests/analytics_event_test.cpp
  tests/analytics_service_test.cpp
  tests/analytics_state_test.cpp)
list(APPEND APP_CORE_TEST_LIBS testkit_grpc)

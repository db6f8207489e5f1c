# The devices services of the desktop app (included by CMakeLists.txt): append to APP_CORE_SOURCES,
# APP_CORE_DEPS, APP_CORE_PRIVATE_DEPS, APP_CORE_TEST_SOURCES and APP_CORE_TEST_LIBS.
#
# Device registration, device location and the assistant session service, with the least
# forms of the neighbouring services they use (theme preferences, workstations, workflows,
# running sessions, voice transforms, notification preferences).
list(APPEND APP_CORE_SOURCES
  assistant_session_service.cpp
  device_location_service.cpp
  device_registration_service.cpp
  session_notification_preferences.cpp
  theme_preferences.cpp
  work_virir_service.cpp
  workflow_service.cpp
  workstation_service.cpp)
list(APPEND APP_CORE_DEPS
  platform_location
  schemas_rules_devices
  schemas_rules_hpke
  schemas_rules_live)
list(APPEND APP_CORE_TEST_SOURCES
  tests/assistant_session_service_test.cpp
  tests/device_location_service_test.cpp
  tests/device_registration_service_test.cpp)
list(APPEND APP_CORE_TEST_LIBS testkit_grpc)

# The records services of the desktop app (included by CMakeLists.txt): append to APP_CORE_SOURCES,
# APP_CORE_DEPS, APP_CORE_PRIVATE_DEPS, APP_CORE_TEST_SOURCES and APP_CORE_TEST_LIBS.
#
# Configuration, the user's records and the secret items: the build's information keys, the
# secret store's items and the records kept in them.

# The build's information keys, fixed when the program is built.
set(DIRERI_APP_ENVIRONMENT "production" CACHE STRING
    "The server the desktop app talks to: production, staging or local")
set(DIRERI_URL_SCHEME "direri" CACHE STRING "The desktop app's URL scheme")
set(DIRERI_FIREBASE_CONFIG "GoogleService-Info" CACHE STRING
    "The base name of the Firebase options file among the desktop app's resources")
set(DIRERI_BUNDLE_IDENTIFIER "app.direri.Direri" CACHE STRING
    "The desktop app's identifier, also the service of its secret items")
set(DIRERI_VERSION "0.0.0" CACHE STRING "The desktop app's version shown to users")
set(DIRERI_BUILD "0" CACHE STRING "The desktop app's build number")
set_source_files_properties(app_environment.cpp PROPERTIES COMPILE_DEFINITIONS
  "DIRERI_APP_ENVIRONMENT=\"${DIRERI_APP_ENVIRONMENT}\";DIRERI_URL_SCHEME=\"${DIRERI_URL_SCHEME}\";DIRERI_FIREBASE_CONFIG=\"${DIRERI_FIREBASE_CONFIG}\";DIRERI_BUNDLE_IDENTIFIER=\"${DIRERI_BUNDLE_IDENTIFIER}\";DIRERI_VERSION=\"${DIRERI_VERSION}\";DIRERI_BUILD=\"${DIRERI_BUILD}\"")

list(APPEND APP_CORE_SOURCES
  app_environment.cpp
  app_preferences.cpp
  editor_preferences.cpp
  gud_service.cpp
  jwt_info.cpp
  keychain_item.cpp
  openai_chatgpt_oauth_credentials.cpp
  recent_workflows.cpp
  session_auth_info.cpp
  user.cpp
  workstation_id.cpp
  workstation_settings.cpp)
list(APPEND APP_CORE_DEPS schemas_rules_auth schemas_rules_ids)
list(APPEND APP_CORE_TEST_SOURCES
  tests/app_environment_test.cpp
  tests/keychain_item_test.cpp
  tests/preferences_test.cpp
  tests/records_test.cpp
  tests/user_records_test.cpp)

# Codex as a model back-end, over the Codex CLI's app server.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/codex_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codex_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codex_notification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codex_turn.cpp)
target_link_libraries(virir_agents_llms_providers PRIVATE virir_utils_codexappserver)

direri_test(virir_agents_llms_providers_codex_cli_test
  SOURCES tests/codex_cli_test.cpp tests/codex_turn_test.cpp tests/codex_input_test.cpp
  LIBS virir_agents_llms_providers)

# It reads the app server's lines, so it has a fuzz target of its own.
direri_fuzz_target(fuzz_codex_notifications
  SOURCES fuzz/codex_notifications_fuzz.cpp
  LIBS virir_agents_llms_providers virir_utils_codexappserver
  CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/codex_notifications")

# The pinned Codex CLI itself, against a loopback Responses API, in a network of its own.
direri_test(virir_agents_llms_providers_codex_cli_real_test PRIVATE_NETWORK
  SOURCES tests/codex_cli_real_test.cpp
  LIBS virir_agents_llms_providers testkit_provider)
target_compile_definitions(virir_agents_llms_providers_codex_cli_real_test PRIVATE
  "DIRERI_CODEX_BIN=\"${DIRERI_NPM_DIR}/node_modules/.bin/codex\"")

# Claude Code as a model back-end.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_cost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_verify.cpp)
target_link_libraries(virir_agents_llms_providers PRIVATE virir_utils_claudecode schemas_rules_ids)

direri_test(virir_agents_llms_providers_claude_cli_parts_test
  SOURCES tests/claude_cli_parts_test.cpp
  LIBS virir_agents_llms_providers)

direri_test(virir_agents_llms_providers_claude_cli_test
  SOURCES tests/claude_cli_test.cpp
  LIBS virir_agents_llms_providers)

# The pinned Claude Code CLI against the loopback vendor, with no network beyond loopback.
direri_test(virir_agents_llms_providers_claude_cli_real_test PRIVATE_NETWORK
  SOURCES tests/claude_cli_real_test.cpp
  LIBS virir_agents_llms_providers testkit_provider)
target_compile_definitions(virir_agents_llms_providers_claude_cli_real_test PRIVATE
  DIRERI_CLAUDE_CLI="${DIRERI_NPM_DIR}/node_modules/.bin/claude")

direri_fuzz_target(fuzz_claude_cli_stream
  SOURCES fuzz/claude_cli_stream_fuzz.cpp LIBS virir_agents_llms_providers
  CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/claude_cli_stream")

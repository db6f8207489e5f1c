# Antigravity as a model back-end, over the agent client protocol.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/antigravity_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/antigravity_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/antigravity_prompt.cpp)
target_link_libraries(virir_agents_llms_providers PRIVATE virir_utils_acp)

direri_test(virir_agents_llms_providers_antigravity_test
  SOURCES tests/antigravity_cli_test.cpp tests/antigravity_prompt_test.cpp
  LIBS virir_agents_llms_providers virir_utils_acp virir_media)
target_compile_definitions(virir_agents_llms_providers_antigravity_test PRIVATE
  DIRERI_ACP_SDK_DIR="${DIRERI_NPM_DIR}/node_modules/@agentclientprotocol/sdk"
  DIRERI_FAKE_ACP_AGENT="${CMAKE_SOURCE_DIR}/virir/internal/utils/acp/tests/fake_agent.mjs")

# The lines of the CLI: messages, session updates and prompt answers.
direri_fuzz_target(fuzz_antigravity_lines
  SOURCES fuzz/antigravity_lines_fuzz.cpp LIBS virir_agents_llms_providers virir_utils_acp
  CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/antigravity_lines")

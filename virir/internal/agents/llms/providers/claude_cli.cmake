# Claude Code as a model back-end.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_cost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_launch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli_verify.cpp)
target_link_libraries(virir_agents_llms_providers PRIVATE virir_utils_claudecode schemas_rules_ids)

# Claude Code as a model back-end.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/claude_cli.cpp)

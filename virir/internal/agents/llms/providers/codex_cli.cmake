# Codex as a model back-end.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/codex_cli.cpp)

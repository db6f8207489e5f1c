# A local Ollama server.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ollama.cpp)

direri_test(virir_agents_llms_providers_ollama_test
  SOURCES tests/ollama_test.cpp
  LIBS virir_agents_llms_providers testkit_http)

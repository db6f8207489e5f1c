# A local Ollama server: the model listing and chat turns streamed as JSON lines.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ollama.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ollama_stream.cpp)

direri_test(virir_agents_llms_providers_ollama_test
  SOURCES tests/ollama_test.cpp tests/ollama_stream_test.cpp
  LIBS virir_agents_llms_providers testkit_http testkit_provider)

direri_fuzz_target(fuzz_ollama_stream
  SOURCES fuzz/ollama_stream_fuzz.cpp LIBS virir_agents_llms_providers
  CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/ollama_stream")

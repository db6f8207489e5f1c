# OpenRouter: streamed chat completions with the user's key.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/openrouter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openrouter_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openrouter_stream.cpp)

direri_test(virir_agents_llms_providers_openrouter_test
  SOURCES tests/openrouter_test.cpp
  LIBS virir_agents_llms_providers virir_media virir_networking_zeru testkit_grpc testkit_http
    testkit_provider)

direri_fuzz_target(fuzz_openrouter_stream
  SOURCES fuzz/openrouter_stream_fuzz.cpp LIBS virir_agents_llms_providers
  CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/openrouter_stream")

# The back-ends that need only the user's key: xAI Grok, Groq, DeepSeek and Fireworks, with the
# chat-completions stream reader and message list they share.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chat_completions_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chat_completions_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_prompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grok.cpp
  ${CMAKE_CURRENT_LIST_DIR}/groq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deepseek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fireworks.cpp)
# The Fireworks model catalogue.
target_link_libraries(virir_agents_llms_providers PUBLIC virir_utils_api)

direri_test(virir_agents_llms_providers_chat_stream_test
  SOURCES tests/chat_completions_stream_test.cpp
  LIBS virir_agents_llms_providers)

direri_test(virir_agents_llms_providers_key_clients_test
  SOURCES tests/grok_test.cpp tests/groq_test.cpp tests/deepseek_test.cpp tests/fireworks_test.cpp
  LIBS virir_agents_llms_providers virir_media testkit_grpc testkit_http testkit_provider)

direri_fuzz_target(fuzz_chat_completions_stream
  SOURCES fuzz/chat_completions_stream_fuzz.cpp LIBS virir_agents_llms_providers
  CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/chat_completions_stream")

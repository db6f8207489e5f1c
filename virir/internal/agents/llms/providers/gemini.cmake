# Gemini: the Gemini API with the user's key and Google's Cloud Code endpoint with the user's
# Google sign-in.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gemini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gemini_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gemini_chunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gemini_cloudcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gemini_content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gemini_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gemini_request.cpp)

direri_test(virir_agents_llms_providers_gemini_chunks_test
  SOURCES tests/gemini_chunks_test.cpp
  LIBS virir_agents_llms_providers)

direri_test(virir_agents_llms_providers_gemini_content_test
  SOURCES tests/gemini_content_test.cpp
  LIBS virir_agents_llms_providers virir_media)

direri_test(virir_agents_llms_providers_gemini_test
  SOURCES tests/gemini_client_test.cpp
  LIBS virir_agents_llms_providers virir_media virir_networking_zeru testkit_grpc testkit_http
    testkit_provider)

direri_fuzz_target(fuzz_gemini_cloud_code_stream
  SOURCES fuzz/gemini_cloud_code_stream_fuzz.cpp LIBS virir_agents_llms_providers
  CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/gemini_cloud_code_stream")

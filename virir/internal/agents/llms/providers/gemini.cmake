# Gemini: the Gemini API with the user's key and Google's Cloud Code endpoint with the user's
# Google sign-in.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gemini.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gemini_chunks.cpp)

direri_test(virir_agents_llms_providers_gemini_chunks_test
  SOURCES tests/gemini_chunks_test.cpp
  LIBS virir_agents_llms_providers)

direri_test(virir_agents_llms_providers_gemini_test
  SOURCES tests/gemini_client_test.cpp
  LIBS virir_agents_llms_providers)

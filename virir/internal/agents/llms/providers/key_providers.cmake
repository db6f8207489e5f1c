# The back-ends that need only the user's key: xAI Grok, Groq, DeepSeek and Fireworks.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/key_clients.cpp)

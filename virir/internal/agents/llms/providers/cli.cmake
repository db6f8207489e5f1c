# What the coding-CLI back-ends share: the provider object and the reuse of a live CLI session
# across turns.
target_sources(virir_agents_llms_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cli_clients.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_attachments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subscription_cost.cpp)
target_link_libraries(virir_agents_llms_providers PRIVATE schemas_rules_media)

direri_test(virir_agents_llms_providers_cli_provider_test
  SOURCES tests/cli_provider_test.cpp tests/cli_session_test.cpp
  LIBS virir_agents_llms_providers virir_media)

direri_test(virir_agents_llms_providers_subscription_cost_test
  SOURCES tests/subscription_cost_test.cpp
  LIBS virir_agents_llms_providers)

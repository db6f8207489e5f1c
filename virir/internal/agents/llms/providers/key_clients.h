#pragma once

// The clients of the back-ends that need nothing but the user's key: xAI Grok and Groq (whole
// replies), DeepSeek and Fireworks (streamed replies). Each holds its key as the launch
// configuration gave it and its API's base address.

#include "virir/internal/agents/llms/providers/deepseek.h"   // IWYU pragma: export
#include "virir/internal/agents/llms/providers/fireworks.h"  // IWYU pragma: export
#include "virir/internal/agents/llms/providers/grok.h"       // IWYU pragma: export
#include "virir/internal/agents/llms/providers/groq.h"       // IWYU pragma: export

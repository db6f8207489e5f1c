#pragma once

#include "virir/internal/entities/json.h"

// The records of the task blocks a workflow agent's model writes: small TOON documents (and,
// for file edits, XML documents) whose "task_type" names the task and whose other keys are its
// arguments. The keys are the vocabulary the model writes and the handlers read; each record
// describes them with `Fields` (key, member, whether the key is left out when empty, and for a
// list that XML wraps, the element name of one entry). In XML each key is an element of the same
// name. Members that are std::optional tell a missing key apart from zero. Values that are
// numbers, booleans or lists in meaning but text in the record stay text; the handlers parse
// them.
//
// One header per task family sits beside this one.
namespace entities {

// Which forms a record has.
enum class TaskForms { kToonAndXml, kXmlOnly, kToonOnly };

}  // namespace entities

#pragma once

#include <string>
#include <vector>

#include "app/core/publisher.h"
#include "workflows/v1/workflows_types.pb.h"

namespace core {

// One of the account's workflows, as the app keeps it.
struct Workflow {
  std::string id;
  // The account's assistant workflow.
  bool assistant = false;
  workflows::v1::Workflow message;

  static Workflow fromProto(const workflows::v1::Workflow& message);
  // One of its steps has a voice-input transform, or an expected output item whose purpose is
  // the selected input transform.
  bool usesInputTransform() const;
};

// The session's workflow list. Main thread.
class WorkflowService {
 public:
  // The account's workflows in list order; a new subscriber gets the current list.
  CurrentValue<std::vector<Workflow>> workflowListPipeline;
  const std::vector<Workflow>& workflows() const { return workflowListPipeline.value(); }
};

}  // namespace core

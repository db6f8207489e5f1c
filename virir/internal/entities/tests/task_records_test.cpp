#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/tasks/chat.h"
#include "virir/internal/entities/tasks/computer.h"
#include "virir/internal/entities/tasks/desktop.h"
#include "virir/internal/entities/tasks/devices.h"
#include "virir/internal/entities/tasks/documents.h"
#include "virir/internal/entities/tasks/file_edits.h"
#include "virir/internal/entities/tasks/files.h"
#include "virir/internal/entities/tasks/google.h"
#include "virir/internal/entities/tasks/search.h"
#include "virir/internal/entities/tasks/shell.h"
#include "virir/internal/entities/tasks/slack.h"
#include "virir/internal/entities/tasks/stripe.h"
#include "virir/internal/entities/tasks/workflows.h"
#include "virir/internal/entities/tasks/workstation.h"

namespace entities {
namespace {

// The keys a record declares, in order.
struct KeyCollector {
  std::vector<std::string> keys;
  template <typename F>
  void operator()(std::string_view key, F&, json::Empty = json::Empty::kWrite,
                  std::string_view = {}) {
    keys.emplace_back(key);
  }
};

bool LowerSnakeCase(std::string_view key) {
  if (key.empty() || key.front() == '_' || key.back() == '_') return false;
  for (const char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return key.find("__") == std::string_view::npos;
}

template <typename T>
void ExpectTaskKeys(const char* name) {
  SCOPED_TRACE(name);
  T record;
  KeyCollector collect;
  T::Fields(record, collect);
  ASSERT_FALSE(collect.keys.empty());
  EXPECT_EQ(collect.keys.front(), "task_type");
  std::set<std::string> seen;
  for (const std::string& key : collect.keys) {
    EXPECT_TRUE(LowerSnakeCase(key)) << key;
    EXPECT_TRUE(seen.insert(key).second) << "twice: " << key;
  }
}

// Every task record, in every family, names its task first under "task_type", and its keys are
// lower-case words joined with underscores, each once.
TEST(TaskRecords, EveryRecordStartsWithItsTaskTypeAndUsesSnakeCaseKeys) {
  // chat.h
  ExpectTaskKeys<ChatSummaryTask>("ChatSummaryTask");
  ExpectTaskKeys<ConversationTask>("ConversationTask");
  ExpectTaskKeys<NeedFeedbackTask>("NeedFeedbackTask");
  // computer.h
  ExpectTaskKeys<ComputerActionTask>("ComputerActionTask");
  ExpectTaskKeys<ComputerAppsTask>("ComputerAppsTask");
  ExpectTaskKeys<ComputerClickTask>("ComputerClickTask");
  ExpectTaskKeys<ComputerDragTask>("ComputerDragTask");
  ExpectTaskKeys<ComputerKeyTask>("ComputerKeyTask");
  ExpectTaskKeys<ComputerScrollTask>("ComputerScrollTask");
  ExpectTaskKeys<ComputerSetValueTask>("ComputerSetValueTask");
  ExpectTaskKeys<ComputerStateTask>("ComputerStateTask");
  ExpectTaskKeys<ComputerTypeTask>("ComputerTypeTask");
  // desktop.h
  ExpectTaskKeys<OpenIDETask>("OpenIDETask");
  ExpectTaskKeys<OpenTerminalTask>("OpenTerminalTask");
  ExpectTaskKeys<OpenURLTask>("OpenURLTask");
  // devices.h
  ExpectTaskKeys<DeviceLocationTask>("DeviceLocationTask");
  ExpectTaskKeys<NotificationCancelTask>("NotificationCancelTask");
  ExpectTaskKeys<NotificationPermissionRequestTask>("NotificationPermissionRequestTask");
  ExpectTaskKeys<NotificationScheduleTask>("NotificationScheduleTask");
  ExpectTaskKeys<NotificationsScheduledListTask>("NotificationsScheduledListTask");
  ExpectTaskKeys<OpenAppTask>("OpenAppTask");
  // documents.h
  ExpectTaskKeys<DocumentListTask>("DocumentListTask");
  ExpectTaskKeys<DocumentReadTask>("DocumentReadTask");
  ExpectTaskKeys<DocumentWriteTask>("DocumentWriteTask");
  ExpectTaskKeys<GetDocumentTask>("GetDocumentTask");
  ExpectTaskKeys<GetDocumentsByTagsTask>("GetDocumentsByTagsTask");
  ExpectTaskKeys<GetDocumentsTask>("GetDocumentsTask");
  ExpectTaskKeys<GetUserTagsTask>("GetUserTagsTask");
  // file_edits.h
  ExpectTaskKeys<AbsoluteCodeEditListTask>("AbsoluteCodeEditListTask");
  ExpectTaskKeys<AbsoluteFileEditValidationTask>("AbsoluteFileEditValidationTask");
  // files.h
  ExpectTaskKeys<ReadFileOffsetTask>("ReadFileOffsetTask");
  ExpectTaskKeys<ReadFileRangeTask>("ReadFileRangeTask");
  ExpectTaskKeys<ReadFileTask>("ReadFileTask");
  ExpectTaskKeys<VideoFramesTask>("VideoFramesTask");
  // google.h
  ExpectTaskKeys<GWSTask>("GWSTask");
  ExpectTaskKeys<GoogleAccountRemoveTask>("GoogleAccountRemoveTask");
  ExpectTaskKeys<GoogleCodeTask>("GoogleCodeTask");
  ExpectTaskKeys<GoogleConsoleOpenTask>("GoogleConsoleOpenTask");
  ExpectTaskKeys<GoogleOAuthClientImportTask>("GoogleOAuthClientImportTask");
  ExpectTaskKeys<GoogleSignInTask>("GoogleSignInTask");
  // search.h
  ExpectTaskKeys<FindRawTask>("FindRawTask");
  ExpectTaskKeys<RGRawTask>("RGRawTask");
  ExpectTaskKeys<TreeRawTask>("TreeRawTask");
  // shell.h
  ExpectTaskKeys<CLITask>("CLITask");
  ExpectTaskKeys<DireriCLITask>("DireriCLITask");
  ExpectTaskKeys<JobTask>("JobTask");
  ExpectTaskKeys<WorktreeRawTask>("WorktreeRawTask");
  ExpectTaskKeys<XcodeBuildTask>("XcodeBuildTask");
  ExpectTaskKeys<XcodegenTask>("XcodegenTask");
  // slack.h
  ExpectTaskKeys<SlackChannelCreateTask>("SlackChannelCreateTask");
  ExpectTaskKeys<SlackChannelsTask>("SlackChannelsTask");
  ExpectTaskKeys<SlackDownloadTask>("SlackDownloadTask");
  ExpectTaskKeys<SlackFileReadTask>("SlackFileReadTask");
  ExpectTaskKeys<SlackFilesTask>("SlackFilesTask");
  ExpectTaskKeys<SlackHistoryTask>("SlackHistoryTask");
  ExpectTaskKeys<SlackInviteTask>("SlackInviteTask");
  ExpectTaskKeys<SlackLinkTask>("SlackLinkTask");
  ExpectTaskKeys<SlackReactTask>("SlackReactTask");
  ExpectTaskKeys<SlackSearchTask>("SlackSearchTask");
  ExpectTaskKeys<SlackSendTask>("SlackSendTask");
  ExpectTaskKeys<SlackThreadTask>("SlackThreadTask");
  // stripe.h
  ExpectTaskKeys<StripeAccountUseTask>("StripeAccountUseTask");
  ExpectTaskKeys<StripeChartTask>("StripeChartTask");
  ExpectTaskKeys<StripeTask>("StripeTask");
  // workflows.h
  ExpectTaskKeys<CreateWorkflowStepTask>("CreateWorkflowStepTask");
  ExpectTaskKeys<CreateWorkflowTask>("CreateWorkflowTask");
  ExpectTaskKeys<DeleteWorkflowTask>("DeleteWorkflowTask");
  ExpectTaskKeys<GetModelsTask>("GetModelsTask");
  ExpectTaskKeys<GetWorkflowStepsTask>("GetWorkflowStepsTask");
  ExpectTaskKeys<GetWorkflowTask>("GetWorkflowTask");
  ExpectTaskKeys<GetWorkflowsTask>("GetWorkflowsTask");
  ExpectTaskKeys<UpdateStepExpectedOutputItemTask>("UpdateStepExpectedOutputItemTask");
  ExpectTaskKeys<UpdateWorkflowStepTask>("UpdateWorkflowStepTask");
  ExpectTaskKeys<UpdateWorkflowTask>("UpdateWorkflowTask");
  ExpectTaskKeys<WorkflowNoteUpdateTask>("WorkflowNoteUpdateTask");
  // workstation.h
  ExpectTaskKeys<AddonTask>("AddonTask");
  ExpectTaskKeys<GitHubRepoListTask>("GitHubRepoListTask");
  ExpectTaskKeys<GitHubSetupTask>("GitHubSetupTask");
  ExpectTaskKeys<ProjectsRootEnsureTask>("ProjectsRootEnsureTask");
  ExpectTaskKeys<RepoCloneTask>("RepoCloneTask");
  ExpectTaskKeys<RepoDiscoverTask>("RepoDiscoverTask");
  ExpectTaskKeys<RepoPathRemoveTask>("RepoPathRemoveTask");
  ExpectTaskKeys<RepoPathSetTask>("RepoPathSetTask");
  ExpectTaskKeys<RepoPathsListTask>("RepoPathsListTask");
  ExpectTaskKeys<RepoPathsSetTask>("RepoPathsSetTask");
  ExpectTaskKeys<SetupDoneTask>("SetupDoneTask");
  ExpectTaskKeys<WorkstationDeviceNameSetTask>("WorkstationDeviceNameSetTask");
  ExpectTaskKeys<WorkstationStatusTask>("WorkstationStatusTask");
}

}  // namespace
}  // namespace entities

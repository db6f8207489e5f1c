#include "virir/internal/agents/handlers/terminal_line_editor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/posix/io.h"
#include "base/posix/unique_fd.h"

namespace handlers {
namespace {

class TerminalLineEditorTest : public ::testing::Test {
 protected:
  TerminalLineEditorTest() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end_.Reset(fds[0]);
    write_end_.Reset(fds[1]);
    auto editor = TerminalLineEditor::Open(read_end_.get());
    EXPECT_TRUE(editor.has_value());
    editor_ = std::move(*editor);
    read_end_.Reset();  // the editor reads its own copy
  }
  void Type(std::string_view bytes) { base::posix::WriteAll(write_end_.get(), bytes); }

  base::posix::UniqueFd read_end_;
  base::posix::UniqueFd write_end_;
  std::unique_ptr<TerminalLineEditor> editor_;
};

TEST_F(TerminalLineEditorTest, ReadsLinesAndRefusesOverlongOnes) {
  Type("first\nsecond\n");
  EXPECT_EQ(editor_->ReadLine(base::Context()).value(), "first");
  EXPECT_EQ(editor_->ReadLine(base::Context()).value(), "second");
  // More than a pipe holds: typed while the editor reads.
  std::thread typist(
      [&] { Type(std::string(TerminalLineEditor::kMaxLineBytes + 1, 'a') + "\nafter\n"); });
  EXPECT_EQ(editor_->ReadLine(base::Context()).error().message(),
            "input line longer than 1048576 bytes");
  typist.join();
  EXPECT_EQ(editor_->ReadLine(base::Context()).value(), "after");
  write_end_.Reset();
  EXPECT_EQ(editor_->ReadLine(base::Context()).error().message(), "end of input");
}

TEST_F(TerminalLineEditorTest, WaitingReadEndsWithItsContext) {
  auto [ctx, cancel] = base::Context().WithCancel();
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel();
  });
  auto line = editor_->ReadLine(ctx);
  canceller.join();
  ASSERT_FALSE(line.has_value());
  EXPECT_TRUE(line.error().Is(base::kCanceled));

  auto deadline = editor_->ReadLine(base::Context().WithTimeout(std::chrono::milliseconds(10)));
  ASSERT_FALSE(deadline.has_value());
  EXPECT_TRUE(deadline.error().Is(base::kDeadlineExceeded));

  Type("still there\n");  // nothing was lost
  EXPECT_EQ(editor_->ReadLine(base::Context()).value(), "still there");
}

}  // namespace
}  // namespace handlers

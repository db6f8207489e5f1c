#include "app/core/background.h"

namespace core {

Background::Background(MainQueue& main, const base::Context& parent)
    : main_(main),
      parent_(parent),
      alive_(std::make_shared<bool>(true)),
      tasks_(std::make_unique<base::TaskGroup>(parent)) {}

Background::~Background() {
  *alive_ = false;
  tasks_.reset();
}

void Background::Later(std::function<void()> done) {
  auto alive = alive_;
  main_.Post([alive, done = std::move(done)] {
    if (*alive) done();
  });
}

void Background::CancelAll() {
  *alive_ = false;
  tasks_.reset();
  alive_ = std::make_shared<bool>(true);
  tasks_ = std::make_unique<base::TaskGroup>(parent_);
}

}  // namespace core

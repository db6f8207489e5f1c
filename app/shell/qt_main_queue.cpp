#include "app/shell/qt_main_queue.h"

#include <utility>

#include <QMetaObject>
#include <QObject>

namespace shell {

QtMainQueue::QtMainQueue() : receiver_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::Post(std::function<void()> work) {
  // A queued call on an object of the main thread runs there; when the object is gone the
  // event is discarded with it.
  QMetaObject::invokeMethod(
      receiver_.get(), [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

}  // namespace shell

#include "platform/location/qt_location_source.h"

#include <QtCore/QDateTime>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QVariantMap>
#include <QtPositioning/QGeoPositionInfo>
#include <QtPositioning/QGeoPositionInfoSource>

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace platform::location {

struct QtLocationSource::State {
  Options options;
  std::atomic<Authorization> authorization{Authorization::notDetermined};
  // Only touched on the source's thread.
  QGeoPositionInfoSource* source = nullptr;
  bool opened = false;

  std::mutex mutex;
  std::function<void(std::optional<Fix>)> pending;

  void Finish(std::optional<Fix> fix) {
    std::function<void(std::optional<Fix>)> done;
    {
      std::lock_guard lock(mutex);
      done = std::exchange(pending, nullptr);
    }
    if (done) done(std::move(fix));
  }

  // On the source's thread: opens the source once.
  void Open(QObject* context) {
    if (opened) return;
    opened = true;
    if (options.plugin.empty()) {
      source = QGeoPositionInfoSource::createDefaultSource(context);
    } else {
      QVariantMap parameters;
      for (const auto& [key, value] : options.parameters) {
        parameters.insert(QString::fromStdString(key), QString::fromStdString(value));
      }
      source = QGeoPositionInfoSource::createSource(QString::fromStdString(options.plugin),
                                                    parameters, context);
    }
    if (source == nullptr) {
      authorization = Authorization::denied;
      return;
    }
    authorization = Authorization::authorized;
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, context,
                     [this](const QGeoPositionInfo& info) {
                       if (!info.isValid()) return;
                       Fix fix;
                       fix.latitude = info.coordinate().latitude();
                       fix.longitude = info.coordinate().longitude();
                       const double accuracy =
                           info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                               ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                               : -1;
                       fix.horizontal_accuracy = std::isfinite(accuracy) ? accuracy : -1;
                       fix.timestamp = std::chrono::system_clock::time_point(
                           std::chrono::milliseconds(info.timestamp().toMSecsSinceEpoch()));
                       Finish(fix);
                     });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, context,
                     [this](QGeoPositionInfoSource::Error error) {
                       if (error == QGeoPositionInfoSource::AccessError) {
                         authorization = Authorization::denied;
                       }
                       Finish(std::nullopt);
                     });
  }
};

QtLocationSource::QtLocationSource(Options options)
    : state_(std::make_shared<State>()), thread_(std::make_unique<QThread>()) {
  state_->options = std::move(options);
  thread_->setObjectName(QStringLiteral("location"));
  context_ = new QObject();
  context_->moveToThread(thread_.get());
  thread_->start();
}

QtLocationSource::~QtLocationSource() {
  // The source and the context are deleted on their own thread, then the thread ends.
  auto state = state_;
  QMetaObject::invokeMethod(
      context_,
      [context = context_, state] {
        state->source = nullptr;
        delete context;
      },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

Authorization QtLocationSource::authorization() const { return state_->authorization; }

void QtLocationSource::RequestAuthorization(std::function<void()> decided) {
  auto state = state_;
  QMetaObject::invokeMethod(context_, [state, context = context_, decided = std::move(decided)] {
    state->Open(context);
    if (decided) decided();
  });
}

void QtLocationSource::RequestLocation(std::function<void(std::optional<Fix>)> done) {
  {
    std::lock_guard lock(state_->mutex);
    state_->pending = std::move(done);
  }
  auto state = state_;
  QMetaObject::invokeMethod(context_, [state, context = context_] {
    state->Open(context);
    if (state->source == nullptr) {
      state->Finish(std::nullopt);
      return;
    }
    state->source->requestUpdate();
  });
}

}  // namespace platform::location

#pragma once

#include <functional>
#include <string>

#include "platform/location/location_source.h"

namespace core {

// What a reverse-geocoding lookup tells about a position; empty fields when it found nothing.
struct PlaceDescription {
  std::string locality;  // the city, as "City, Region" where the geocoder gives one
  std::string timeZone;  // an IANA identifier such as "Europe/Berlin"
};

// Turns a position into a place. A lookup may find nothing or fail; both end with an empty
// description. Main thread.
class ReverseGeocoder {
 public:
  virtual ~ReverseGeocoder() = default;
  // `done` runs once, on the main thread. `locale` is the preferred language ("en_US").
  virtual void describe(const platform::location::Fix& fix, const std::string& locale,
                        std::function<void(PlaceDescription)> done) = 0;
};

// The geocoder used until the app has one: it finds nothing.
class NoReverseGeocoder final : public ReverseGeocoder {
 public:
  void describe(const platform::location::Fix&, const std::string&,
                std::function<void(PlaceDescription)> done) override {
    done(PlaceDescription{});
  }
};

}  // namespace core

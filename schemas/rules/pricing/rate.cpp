#include "schemas/rules/pricing/rate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rules::pricing {
namespace {

constexpr int64_t kMaxNano = std::numeric_limits<int64_t>::max();

// `nano` rounded to an int64, halves away from zero, saturating; NaN gives 0.
int64_t RoundNano(double nano) {
  if (std::isnan(nano)) return 0;
  // 2^63 is exactly representable; every double below it (and at or above -2^63) rounds into
  // the int64 range.
  constexpr double kLimit = 0x1p63;
  if (nano >= kLimit) return kMaxNano;
  if (nano < -kLimit) return std::numeric_limits<int64_t>::min();
  return std::llround(nano);
}

}  // namespace

float RateCostUsd(int64_t units, const models::v1::ModelPriceRate& rate) {
  if (units <= 0 || rate.price_nano_usd() <= 0 || rate.quantity() <= 0) return 0;
  const double usd = static_cast<double>(units) * static_cast<double>(rate.price_nano_usd()) /
                     static_cast<double>(rate.quantity()) / kNanoUsdPerUsd;
  return static_cast<float>(usd);
}

Amount RateCost(int64_t units, const models::v1::ModelPriceRate& rate) {
  if (units <= 0 || rate.price_nano_usd() <= 0 || rate.quantity() <= 0) return {};
  // Both factors are below 2^63, so the product fits 126 bits.
  const unsigned __int128 product =
      static_cast<unsigned __int128>(units) * static_cast<unsigned __int128>(rate.price_nano_usd());
  const auto quantity = static_cast<unsigned __int128>(rate.quantity());
  unsigned __int128 nano = product / quantity;
  if (2 * (product % quantity) >= quantity) ++nano;
  return Amount{.usd = RateCostUsd(units, rate),
                .nano_usd = nano > static_cast<unsigned __int128>(kMaxNano)
                                ? kMaxNano
                                : static_cast<int64_t>(nano)};
}

Amount ScaledRateCost(int64_t units, const models::v1::ModelPriceRate& rate, double factor) {
  if (!std::isfinite(factor) || factor <= 0) return {};
  if (units <= 0 || rate.price_nano_usd() <= 0 || rate.quantity() <= 0) return {};
  const double nano = static_cast<double>(units) * static_cast<double>(rate.price_nano_usd()) /
                      static_cast<double>(rate.quantity()) * factor;
  // A factor beyond the float range would make the narrowing undefined; no real factor is.
  const auto float_factor =
      static_cast<float>(std::min(factor, static_cast<double>(std::numeric_limits<float>::max())));
  return Amount{.usd = RateCostUsd(units, rate) * float_factor, .nano_usd = RoundNano(nano)};
}

Amount operator+(const Amount& a, const Amount& b) {
  int64_t nano = 0;
  if (__builtin_add_overflow(a.nano_usd, b.nano_usd, &nano)) {
    nano = a.nano_usd > 0 ? kMaxNano : std::numeric_limits<int64_t>::min();
  }
  return Amount{.usd = a.usd + b.usd, .nano_usd = nano};
}

int64_t NanoUsd(double usd) { return RoundNano(usd * kNanoUsdPerUsd); }

}  // namespace rules::pricing

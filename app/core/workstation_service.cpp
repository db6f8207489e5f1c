#include "app/core/workstation_service.h"

namespace core {

namespace {

void Fill(common::v1::ThemeColor& out, const ThemeColor& color) {
  out.set_red(color.red);
  out.set_green(color.green);
  out.set_blue(color.blue);
  out.set_alpha(color.alpha);
}

}  // namespace

devices::v1::WorkstationAccent WorkstationAccent::toProto() const {
  devices::v1::WorkstationAccent accent;
  Fill(*accent.mutable_light(), light);
  Fill(*accent.mutable_dark(), dark);
  return accent;
}

}  // namespace core

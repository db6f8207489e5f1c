// Theme definitions from outside bytes: the first byte picks the binary (even) or the canonical
// JSON (odd) form of the rest. Whatever parses must go through validation, variant choice,
// effect defaults and colour lookup without crashing, and valid definitions must keep the
// promises those rules make.

#include <google/protobuf/util/json_util.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/v1/theme_types.pb.h"
#include "schemas/rules/theme/background_effect.h"
#include "schemas/rules/theme/syntax_colors.h"
#include "schemas/rules/theme/theme_color.h"
#include "schemas/rules/theme/theme_selection.h"
#include "schemas/rules/theme/theme_validation.h"

using namespace rules::theme;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Exercise(const common::v1::ThemeVariant& variant, bool valid) {
  const auto& syntax = variant.workspace().syntax();
  for (const auto& [kind, color] : syntax.detailed()) {
    const auto& found = TokenColor(syntax, kind + ".child");
    if (valid) Check(IsValidColor(found));
  }
  for (const char* kind : {"", "keyword.type", "literal.string.escape", "name.function.magic"}) {
    if (valid) Check(IsValidColor(TokenColor(syntax, kind)));
  }
  const EffectiveBackgroundEffect effect = ResolveBackgroundEffect(variant);
  if (valid) {
    Check(IsBackgroundEffectKind(effect.kind));
    Check(effect.count <= kMaxEffectCount);
    Check(effect.preferred_fps == 15 || effect.preferred_fps == 30 || effect.preferred_fps == 60);
  }
  for (const ColorGroup group : {ColorGroup::kSurface, ColorGroup::kOnAccent, ColorGroup::kCode}) {
    const ThemeColor back = BackdropOf(variant, group);
    if (valid) Check(IsValidColor(back));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  common::v1::ThemeDefinition definition;
  if (data[0] % 2 == 0) {
    if (!definition.ParseFromArray(rest.data(), static_cast<int>(rest.size()))) return 0;
  } else {
    if (!google::protobuf::util::JsonStringToMessage(std::string(rest), &definition).ok()) {
      return 0;
    }
  }

  (void)ColorFromHex(definition.title());
  ThemeValidationOptions options{
      .backdrop_pictures = [&](std::string_view media_id) -> std::optional<std::string_view> {
        if (media_id.empty()) return std::nullopt;
        return rest;
      }};
  const bool valid = ValidateThemeDefinition(definition, options).has_value();
  for (const Platform platform : {Platform::kMacOS, Platform::kOther}) {
    for (const Appearance appearance : {Appearance::kLight, Appearance::kDark}) {
      Exercise(ChooseVariant(definition, platform, appearance), valid);
    }
  }
  const int dropped = DropUnavailableBackdrops(
      definition, [](std::string_view media_id) { return media_id.size() % 2 == 0; });
  Check(dropped >= 0 && dropped <= 4);
  (void)ValidateThemeDefinition(definition);
  return 0;
}

#include "schemas/rules/theme/theme_validation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/go_format.h"
#include "base/text.h"
#include "schemas/rules/theme/backdrop_picture.h"
#include "schemas/rules/theme/background_effect.h"
#include "schemas/rules/theme/markdown_sections.h"
#include "schemas/rules/theme/theme_selection.h"

namespace rules::theme {
namespace {

using common::v1::ThemeColor;

constexpr std::size_t kMaxLayoutTextBytes = 128;

std::unexpected<base::Error> Invalid(std::string message) {
  return base::Fail(kInvalidTheme, std::move(message));
}

bool InRange(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

base::Result<> CheckRange(std::string_view path, double value, double low, double high) {
  if (InRange(value, low, high)) return {};
  return Invalid(fmt::format("{} is {}, outside {} to {}", path, value, low, high));
}

base::Result<> CheckColor(std::string_view path, const ThemeColor& color) {
  const std::pair<std::string_view, double> components[] = {
      {"red", color.red()},
      {"green", color.green()},
      {"blue", color.blue()},
      {"alpha", color.alpha()},
  };
  for (const auto& [name, value] : components) {
    if (auto ok = CheckRange(fmt::format("{}.{}", path, name), value, 0, 1); !ok) return ok;
  }
  return {};
}

std::string Keyed(std::string_view path, std::string_view key) {
  return fmt::format("{}[{}]", path, base::Quote(key));
}

template <typename Map>
std::vector<std::string> SortedKeys(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& [key, value] : map) keys.push_back(key);
  std::ranges::sort(keys);
  return keys;
}

// Every colour of the variant, in a fixed order (map entries by key), including the absent
// ones, which read as all components 0 and so always pass.
base::Result<> CheckColors(const common::v1::ThemeVariant& variant) {
  std::vector<std::pair<std::string, const ThemeColor*>> colors;
  const auto add = [&](std::string path, const ThemeColor& color) {
    colors.emplace_back(std::move(path), &color);
  };
  const auto& s = variant.surfaces();
  add("surfaces.canvas", s.canvas());
  add("surfaces.sidebar", s.sidebar());
  add("surfaces.panel", s.panel());
  add("surfaces.raised", s.raised());
  add("surfaces.input", s.input());
  add("surfaces.selected", s.selected());
  add("surfaces.border", s.border());
  add("surfaces.divider", s.divider());
  add("surfaces.conversation_chrome_override", s.conversation_chrome_override());
  const auto& t = variant.text();
  add("text.primary", t.primary());
  add("text.secondary", t.secondary());
  add("text.muted", t.muted());
  add("text.accent", t.accent());
  add("text.on_accent", t.on_accent());
  const auto& st = variant.status();
  add("status.success", st.success());
  add("status.warning", st.warning());
  add("status.error", st.error());
  add("status.information", st.information());
  const auto& w = variant.workspace();
  add("workspace.code_background", w.code_background());
  const auto& syntax = w.syntax();
  add("workspace.syntax.plain", syntax.plain());
  add("workspace.syntax.keyword", syntax.keyword());
  add("workspace.syntax.type", syntax.type());
  add("workspace.syntax.string", syntax.string());
  add("workspace.syntax.number", syntax.number());
  add("workspace.syntax.comment", syntax.comment());
  for (const auto& key : SortedKeys(syntax.detailed())) {
    add(Keyed("workspace.syntax.detailed", key), syntax.detailed().at(key));
  }
  const auto& diff = w.diff();
  add("workspace.diff.added", diff.added());
  add("workspace.diff.removed", diff.removed());
  add("workspace.diff.context", diff.context());
  add("workspace.diff.added_background", diff.added_background());
  add("workspace.diff.removed_background", diff.removed_background());
  for (int i = 0; i < w.ansi16_size(); ++i) {
    add(fmt::format("workspace.ansi16[{}]", i), w.ansi16(i));
  }
  add("workspace.ansi_default_foreground", w.ansi_default_foreground());
  add("workspace.ansi_default_background", w.ansi_default_background());
  const auto& styles = variant.markdown().sections();
  for (const auto& key : SortedKeys(styles)) {
    const std::string path = Keyed("markdown.sections", key);
    add(path + ".foreground", styles.at(key).foreground());
    add(path + ".background", styles.at(key).background());
  }
  const auto& effect = variant.background_effect();
  add("background_effect.canvas_override", effect.canvas_override());
  add("background_effect.particle_override", effect.particle_override());
  add("background_effect.backdrop.overlay.color", effect.backdrop().overlay().color());

  for (const auto& [path, color] : colors) {
    if (auto ok = CheckColor(path, *color); !ok) return ok;
  }
  return {};
}

template <typename Map>
base::Result<> CheckSectionKeys(std::string_view path, const Map& map) {
  for (const std::string_view key : kMarkdownSectionKeys) {
    if (map.find(std::string(key)) == map.end()) {
      return Invalid(fmt::format("{} lacks the section {}", path, base::Quote(key)));
    }
  }
  for (const auto& key : SortedKeys(map)) {
    if (!IsMarkdownSectionKey(key)) {
      return Invalid(fmt::format("{} holds the unknown section {}", path, base::Quote(key)));
    }
  }
  return {};
}

base::Result<> CheckTypography(const common::v1::MarkdownTypography& typography) {
  if (auto ok = CheckRange("markdown.typography.body_size", typography.body_size(), 8, 72); !ok) {
    return ok;
  }
  if (auto ok = CheckRange("markdown.typography.code_size", typography.code_size(), 8, 72); !ok) {
    return ok;
  }
  if (auto ok = CheckRange("markdown.typography.line_spacing", typography.line_spacing(), 0, 32);
      !ok) {
    return ok;
  }
  if (typography.heading_scales_size() != 6) {
    return Invalid(fmt::format("markdown.typography.heading_scales holds {} values, want 6",
                               typography.heading_scales_size()));
  }
  for (int i = 0; i < 6; ++i) {
    if (auto ok = CheckRange(fmt::format("markdown.typography.heading_scales[{}]", i),
                             typography.heading_scales(i), 0.5, 3);
        !ok) {
      return ok;
    }
  }
  return {};
}

base::Result<> CheckIndent(std::string_view path, std::uint32_t value) {
  if (value <= 16) return {};
  return Invalid(fmt::format("{} is {}, outside 0 to 16", path, value));
}

base::Result<> CheckLayoutText(std::string_view path, std::string_view text,
                               bool allow_tab_and_line_feed) {
  if (text.size() > kMaxLayoutTextBytes) {
    return Invalid(
        fmt::format("{} is {} bytes, more than {}", path, text.size(), kMaxLayoutTextBytes));
  }
  if (base::HasControlCharacter(text, allow_tab_and_line_feed)) {
    return Invalid(fmt::format("{} {} holds a control character", path, base::Quote(text)));
  }
  return {};
}

base::Result<> CheckTerminalLayout(const common::v1::MarkdownTerminalLayout& terminal) {
  if (auto ok = CheckIndent("markdown.terminal.nested_list_indent", terminal.nested_list_indent());
      !ok) {
    return ok;
  }
  // The keys were checked before, so the section keys are exactly the map's keys.
  for (const std::string_view key : kMarkdownSectionKeys) {
    const auto& block = terminal.sections().at(std::string(key));
    const std::string path = Keyed("markdown.terminal.sections", key);
    if (auto ok = CheckIndent(path + ".indent", block.indent()); !ok) return ok;
    if (auto ok = CheckIndent(path + ".margin", block.margin()); !ok) return ok;
    const std::pair<std::string_view, const std::string*> texts[] = {
        {".prefix", &block.prefix()},
        {".suffix", &block.suffix()},
        {".block_prefix", &block.block_prefix()},
        {".block_suffix", &block.block_suffix()},
    };
    for (const auto& [name, text] : texts) {
      if (auto ok = CheckLayoutText(path + std::string(name), *text, true); !ok) return ok;
    }
  }
  const std::pair<std::string_view, const std::string*> markers[] = {
      {"markdown.terminal.quote_marker", &terminal.quote_marker()},
      {"markdown.terminal.bullet_marker", &terminal.bullet_marker()},
      {"markdown.terminal.checked_task", &terminal.checked_task()},
      {"markdown.terminal.unchecked_task", &terminal.unchecked_task()},
      {"markdown.terminal.horizontal_rule", &terminal.horizontal_rule()},
      {"markdown.terminal.table_column_separator", &terminal.table_column_separator()},
      {"markdown.terminal.table_row_separator", &terminal.table_row_separator()},
      {"markdown.terminal.table_center_separator", &terminal.table_center_separator()},
  };
  for (const auto& [path, text] : markers) {
    if (auto ok = CheckLayoutText(path, *text, false); !ok) return ok;
  }
  return {};
}

base::Result<> CheckBackdrop(const common::v1::ThemeCardBackdrop& backdrop,
                             const ThemeValidationOptions& options) {
  if (auto ok = CheckRange("background_effect.backdrop.focal_x", backdrop.focal_x(), 0, 1); !ok) {
    return ok;
  }
  if (backdrop.has_session_artwork_opacity()) {
    if (auto ok = CheckRange("background_effect.backdrop.session_artwork_opacity",
                             backdrop.session_artwork_opacity(), 0, 1);
        !ok) {
      return ok;
    }
  }
  if (backdrop.has_overlay()) {
    const auto& overlay = backdrop.overlay();
    if (auto ok = CheckRange("background_effect.backdrop.overlay.opacity", overlay.opacity(), 0, 1);
        !ok) {
      return ok;
    }
    if (overlay.has_blur_radius()) {
      if (auto ok = CheckRange("background_effect.backdrop.overlay.blur_radius",
                               overlay.blur_radius(), 0, 40);
          !ok) {
        return ok;
      }
    }
  }
  if (options.backdrop_pictures) {
    const auto picture = options.backdrop_pictures(backdrop.media_id());
    if (!picture) {
      return Invalid(fmt::format("background_effect.backdrop picture {} is not available",
                                 base::Quote(backdrop.media_id())));
    }
    if (auto checked = CheckBackdropPicture(*picture); !checked) {
      return std::unexpected(
          base::Error(kInvalidTheme, checked.error().message()).Wrap("background_effect"));
    }
  }
  return {};
}

base::Result<> CheckBackgroundEffect(const common::v1::ThemeVariant& variant,
                                     const ThemeValidationOptions& options) {
  if (!variant.has_background_effect()) return {};
  const auto& raw = variant.background_effect();
  const EffectiveBackgroundEffect effect = ResolveBackgroundEffect(variant);
  if (!IsBackgroundEffectKind(effect.kind)) {
    return Invalid(
        fmt::format("background_effect.kind {} is not an effect kind", base::Quote(effect.kind)));
  }
  const std::uint32_t least = MinEffectCount(effect.kind, raw.has_backdrop());
  if (effect.count < least) {
    return Invalid(fmt::format("background_effect.count is {}, fewer than {} for {}", effect.count,
                               least, base::Quote(effect.kind)));
  }
  if (effect.count > kMaxEffectCount) {
    return Invalid(
        fmt::format("background_effect.count is {}, more than {}", effect.count, kMaxEffectCount));
  }
  const std::tuple<std::string_view, double, double, double> ranges[] = {
      {"background_effect.speed", effect.speed, 0.15, 2},
      {"background_effect.size", effect.size, 0.5, 6},
      {"background_effect.opacity", effect.opacity, 0, 1},
      {"background_effect.wind", effect.wind, -1, 1},
      {"background_effect.panel_opacity", effect.panel_opacity, 0.4, 1},
  };
  for (const auto& [path, value, low, high] : ranges) {
    if (auto ok = CheckRange(path, value, low, high); !ok) return ok;
  }
  if (effect.preferred_fps != 15 && effect.preferred_fps != 30 && effect.preferred_fps != 60) {
    return Invalid(fmt::format("background_effect.preferred_fps is {}, want 15, 30 or 60",
                               effect.preferred_fps));
  }
  if (raw.has_backdrop()) return CheckBackdrop(raw.backdrop(), options);
  return {};
}

}  // namespace

base::Result<> ValidateThemeVariant(const common::v1::ThemeVariant& variant,
                                    const ThemeValidationOptions& options) {
  if (auto ok = CheckColors(variant); !ok) return ok;
  if (variant.workspace().ansi16_size() != 16) {
    return Invalid(fmt::format("workspace.ansi16 holds {} colours, want 16",
                               variant.workspace().ansi16_size()));
  }
  const auto& markdown = variant.markdown();
  if (auto ok = CheckSectionKeys("markdown.sections", markdown.sections()); !ok) return ok;
  if (auto ok = CheckSectionKeys("markdown.terminal.sections", markdown.terminal().sections());
      !ok) {
    return ok;
  }
  if (auto ok = CheckTypography(markdown.typography()); !ok) return ok;
  if (auto ok = CheckTerminalLayout(markdown.terminal()); !ok) return ok;
  return CheckBackgroundEffect(variant, options);
}

base::Result<> ValidateThemeDefinition(const common::v1::ThemeDefinition& definition,
                                       const ThemeValidationOptions& options) {
  if (definition.schema_version() != kThemeSchemaVersion) {
    return base::Fail(kUnsupportedThemeSchema,
                      fmt::format("unsupported theme schema version {} (want {})",
                                  definition.schema_version(), kThemeSchemaVersion));
  }
  if (definition.id().empty()) return Invalid("theme id is empty");
  if (definition.title().empty()) return Invalid("theme title is empty");
  if (definition.revision() < 1) return Invalid("theme revision is 0, want at least 1");

  struct Entry {
    std::string_view name;
    bool present;
    const common::v1::ThemeVariant* variant;
  };
  std::vector<Entry> entries = {
      {"light variant", definition.variants().has_light(), &definition.variants().light()},
      {"dark variant", definition.variants().has_dark(), &definition.variants().dark()},
  };
  // The macOS pair is used, and so checked, only when it is complete.
  if (IsComplete(definition.macos_variants())) {
    entries.push_back({"macOS light variant", true, &definition.macos_variants().light()});
    entries.push_back({"macOS dark variant", true, &definition.macos_variants().dark()});
  }
  for (const Entry& entry : entries) {
    if (!entry.present) return Invalid(fmt::format("{} is missing", entry.name));
    if (auto ok = ValidateThemeVariant(*entry.variant, options); !ok) {
      return std::unexpected(ok.error().Wrap(entry.name));
    }
  }
  return {};
}

}  // namespace rules::theme

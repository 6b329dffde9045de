#pragma once
// The English words and the JSON of `zelmor diff`: each part of a comparison as a JSON
// value and as one line of text (empty when that part is the same).
#include <optional>
#include <string>

#include "common/json.h"
#include "edit/image_comparison.h"

namespace zelmor::cli {

// "same", "crc", "changed", "added", "removed".
[[nodiscard]] const char* ModuleDiffStatusName(ModuleDiffStatus status);

[[nodiscard]] Json ModuleDiffJson(const ModuleDiff& diff);
[[nodiscard]] std::string ModuleDiffLine(const ModuleDiff& diff);
[[nodiscard]] Json SettingsDiffJson(const std::optional<SettingsDiff>& diff);
[[nodiscard]] std::string SettingsDiffLine(const std::optional<SettingsDiff>& diff);
[[nodiscard]] Json OutsideDiffJson(const OutsideDiff& diff);
[[nodiscard]] std::string OutsideDiffLine(const OutsideDiff& diff);
// {"a": record or null, "b": record or null, "charactersChanged": n}, the records in the
// form of `zelmor info --json`'s "font" key.
[[nodiscard]] Json FontDiffJson(const FontDiff& diff);
[[nodiscard]] std::string FontDiffLine(const FontDiff& diff);
// {"a": {"width": w, "height": h, "bytes": n} or null, "b": ..., "same": bool}
[[nodiscard]] Json PictureDiffJson(const PictureDiff& diff);
[[nodiscard]] std::string PictureDiffLine(const PictureDiff& diff);

// The whole report: one JSON object, or the lines of the parts that differ.
[[nodiscard]] Json ComparisonJson(const ImageComparison& comparison);
[[nodiscard]] std::string ComparisonText(const ImageComparison& comparison);

}  // namespace zelmor::cli

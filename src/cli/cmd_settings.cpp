// zelmor settings IMAGE [--mode N] [--dwell SECONDS] [--allow-damaged] -o OUT: the boot picture's two
// settings bytes (data mode, display time), stored as the save stores them.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/file_io.h"
#include "image/picture_settings.h"

namespace zelmor::cli {
namespace {

constexpr char kUsage[] = "zelmor settings IMAGE [--mode N] [--dwell SECONDS] [--allow-damaged] -o OUT";

// A byte value 0 to 255 from an option; false after reporting a usage error.
[[nodiscard]] bool ParseByteOption(const ParsedArgs& parsed, const char* name, std::optional<int>& out) {
    // An option not given leaves `out` empty and counts as success, so the stored value is kept.
    const std::string* text = parsed.Get(name);
    if (!text) return true;
    int value = -1;
    const char* end = text->data() + text->size();
    // The whole word must parse: "12x" stops early (p != end), "" and "-" fail to parse, "-1" and
    // "256" parse but fall outside 0 to 255, and a value too large for int gives
    // result_out_of_range.
    const auto [p, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || p != end || value < 0 || value > 255) {
        // Report's returned status is dropped here; the caller returns kExitUsage itself when this
        // yields false.
        Report(kExitUsage, std::string(name) + " takes a whole number from 0 to 255");
        return false;
    }
    out = value;
    return true;
}

int RunSettings(const ParsedArgs& parsed) {
    if (parsed.positional.size() != 1 || !parsed.Get("-o")) return UsageError(kUsage);
    std::optional<int> mode, dwell;
    // Both values are checked before the output or the image, and a bad --mode stops before
    // --dwell is read.
    if (!ParseByteOption(parsed, "--mode", mode) || !ParseByteOption(parsed, "--dwell", dwell)) return kExitUsage;
    const std::string& output = *parsed.Get("-o");
    if (const int usable = CheckOutput({parsed.positional[0]}, output); usable != kExitOk) return usable;
    int status = kExitOk;
    auto edited = LoadImageForEditOrReport(parsed.positional[0], status);
    if (!edited) return status;
    const bool allowDamaged = parsed.Has(kAllowDamagedFlag);
    // A damaged image is refused before its settings are read, unless --allow-damaged is given.
    if (const int allowed = CheckDamageAllowed(*edited, allowDamaged); allowed != kExitOk) return allowed;
    const auto now = ReadPictureSettings(edited->Bytes(), edited->Table());
    if (!now) return Report(kExitFailed, "the image has no picture settings module");
    // Each option given replaces only its own byte: with a stored dwell of 10, "--mode 3" alone
    // stores mode 3 and dwell 10.
    const int newMode = mode.value_or(now->mode);
    const int newDwell = dwell.value_or(now->dwell);
    if (auto stored = edited->SelectSettings({newMode, newDwell}, "settings"); !stored)
        return ReportError(stored.error());
    // The values are printed only after the verified save has succeeded.
    if (const int written = SaveEditedImage({parsed.positional[0]}, output, *edited, allowDamaged); written != kExitOk) return written;
    std::printf("mode %d dwell %d\n", newMode, newDwell);
    return kExitOk;
}

}  // namespace

ZELMOR_REGISTER_COMMAND({.name = "settings", .usage = kUsage, .valued = {"--mode", "--dwell", "-o"}, .flags = {kAllowDamagedFlag},
                         .run = RunSettings});

}  // namespace zelmor::cli

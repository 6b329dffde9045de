// zelmor dots: the dot-matrix viewer's picture of any stretch of an image
#include "cli/command.h"
#include "common/file_io.h"
#include "common/png_writer.h"
#include "font/font_display.h"

namespace zelmor::cli {
namespace {

// Turns a stretch of an image's bytes into a dot-matrix picture and writes it as PNG. RunDots
// reads the four stretch options as text, falling back to offset 0, count 20000, width 24 and
// height 24, and lets ParseDotMatrixParams judge them all at once. The output is checked before
// the image is loaded, so an unusable output path stops the run without reading the image;
// ShowDotMatrix then draws the bytes and WritePng writes the picture.
constexpr char kDotsUsage[] = "zelmor dots IMAGE [--offset N] [--count N] [--width W] [--height H] -o FILE.png";

int RunDots(const ParsedArgs& a) {
    if (a.positional.size() != 1 || !a.Get("-o")) return UsageError(kDotsUsage);
    const auto text = [&](const char* name, const char* fallback) {
        const std::string* v = a.Get(name);
        return v ? *v : std::string(fallback);
    };
    const auto params = ParseDotMatrixParams(text("--offset", "0"), text("--count", "20000"), text("--width", "24"),
                                             text("--height", "24"));
    // Parameters that cannot be parsed end with the usage status rather than the general error
    // status.
    if (!params) return ReportError(params.error(), kExitUsage);
    const std::string& output = *a.Get("-o");
    if (const int usable = CheckOutput({a.positional[0]}, output); usable != kExitOk) return usable;
    int status = kExitOk;
    const auto image = LoadImageOrReport(a.positional[0], status);
    if (!image) return status;
    const auto picture = ShowDotMatrix(image->bytes, *params);
    // A picture the parameters cannot draw from this image is also reported with the usage status.
    if (!picture) return ReportError(picture.error(), kExitUsage);
    if (auto written = WritePng(output, *picture, OutputOptions({a.positional[0]})); !written)
        return ReportError(written.error());
    return kExitOk;
}

}  // namespace

ZELMOR_REGISTER_COMMAND({.name = "dots", .usage = kDotsUsage, .valued = {"-o", "--offset", "--count", "--width", "--height"},
                         .run = RunDots});

}  // namespace zelmor::cli

// zelmor diff A B [--json]: two images compared module by module; exit 0 when the same,
// 1 when they differ, 2 when either is not a readable firmware image or on a usage error.
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "common/file_io.h"
#include "font/font_diff.h"
#include "image/image_diff.h"
#include "picture/picture_diff.h"

namespace zelmor::cli {
namespace {

constexpr char kDiffUsage[] = "zelmor diff A B [--json]";
// As cmp and diff: 0 the same, 1 different, 2 trouble (a file that cannot be read or is
// not an image, or a usage error).
constexpr int kExitSame = 0;
constexpr int kExitDiffer = 1;
constexpr int kExitTrouble = 2;

// An image read as `zelmor info` reads it: read whole into memory, tested for
// "bootloader", walked.
struct ReadImage {
    std::vector<std::uint8_t> bytes;
    ModuleTable table;
};

std::optional<ReadImage> ReadImageOrReport(const std::string& path) {
    auto bytes = ReadInputFile(path, kMaxImageBytes, kImageLimitName);
    if (!bytes) {
        ReportError(bytes.error(), kExitTrouble);
        return std::nullopt;
    }
    if (auto named = CheckBootloaderName(*bytes, path); !named) {
        ReportError(named.error(), kExitTrouble);
        return std::nullopt;
    }
    ReadImage image{std::move(*bytes), {}};
    WalkModuleChain(image.bytes, image.table);
    return image;
}

int RunDiff(const std::vector<std::string>& args) {
    ParsedArgs a;
    if (!ParseArgs(args, {kDiffUsage, {}, {"--json"}}, a)) return kExitTrouble;
    if (a.positional.size() != 2) return UsageError(kDiffUsage);
    const auto imageA = ReadImageOrReport(a.positional[0]);
    if (!imageA) return kExitTrouble;
    const auto imageB = ReadImageOrReport(a.positional[1]);
    if (!imageB) return kExitTrouble;
    const ByteView bytesA = imageA->bytes, bytesB = imageB->bytes;

    const ImageDiff modules = CompareImages(bytesA, imageA->table, bytesB, imageB->table);
    const FontDiff font = CompareFontLibraries(bytesA, imageA->table, bytesB, imageB->table);
    const PictureDiff picture = ComparePictures(bytesA, imageA->table, bytesB, imageB->table);
    const bool same = modules.Same() && font.Same() && picture.same;

    std::ostringstream out;
    if (a.Has("--json")) {
        out << "{\"same\": " << (same ? "true" : "false") << ", \"modules\": [";
        for (std::size_t i = 0; i < modules.modules.size(); ++i) out << (i ? ", " : "") << ModuleDiffJson(modules.modules[i]);
        out << "], \"settings\": " << SettingsDiffJson(modules.settings) << ", \"font\": " << FontDiffJson(font)
            << ", \"picture\": " << PictureDiffJson(picture) << ", \"outside\": " << OutsideDiffJson(modules.outside) << "}\n";
    } else {
        std::vector<std::string> lines;
        for (const ModuleDiff& m : modules.modules) lines.push_back(ModuleDiffLine(m));
        lines.push_back(SettingsDiffLine(modules.settings));
        lines.push_back(FontDiffLine(font));
        lines.push_back(PictureDiffLine(picture));
        lines.push_back(OutsideDiffLine(modules.outside));
        for (const std::string& line : lines)
            if (!line.empty()) out << line << '\n';
    }
    std::cout << out.str();
    return same ? kExitSame : kExitDiffer;
}

ZELMOR_REGISTER_COMMAND("diff", kDiffUsage, RunDiff);

}  // namespace
}  // namespace zelmor::cli

// zelmor diff A B [--json]: two images compared module by module; exit 0 when the same,
// 1 when they differ, 2 when either is not a readable firmware image or on a usage error.
#include <iostream>

#include "cli/command.h"
#include "cli/diff_report.h"
#include "edit/image_comparison.h"

namespace zelmor::cli {
namespace {

constexpr char kDiffUsage[] = "zelmor diff A B [--json]";
// As cmp and diff: 0 the same, 1 different, 2 trouble (a file that cannot be read or is
// not an image, or a usage error).
constexpr int kExitSame = 0;
constexpr int kExitDiffer = 1;
constexpr int kExitTrouble = 2;

int RunDiff(const ParsedArgs& a) {
    if (a.positional.size() != 2) return UsageError(kDiffUsage);
    // A file that cannot be opened as an image is trouble, whatever the reporter's status.
    int status = kExitOk;
    const auto imageA = LoadWalkedImageOrReport(a.positional[0], status);
    if (!imageA) return kExitTrouble;
    const auto imageB = LoadWalkedImageOrReport(a.positional[1], status);
    if (!imageB) return kExitTrouble;
    const ByteView bytesA = imageA->image.bytes, bytesB = imageB->image.bytes;

    const ImageComparison comparison = CompareWholeImages(bytesA, imageA->table, bytesB, imageB->table);
    if (a.Has("--json")) PrintJson(ComparisonJson(comparison));
    else std::cout << ComparisonText(comparison);
    return comparison.Same() ? kExitSame : kExitDiffer;
}

// A usage error is trouble too: CLI11's refusals end with kExitUsage, which is kExitTrouble.
static_assert(kExitUsage == kExitTrouble);
ZELMOR_REGISTER_COMMAND({.name = "diff", .usage = kDiffUsage, .flags = {"--json"}, .run = RunDiff});

}  // namespace
}  // namespace zelmor::cli

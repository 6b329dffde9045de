// zelmor picture preview IMAGE -o FILE.png [--safe]: the decoded boot picture at a 4:3
// display aspect as an RGB PNG, with the action-safe and title-safe frames on --safe.
#include "cli/cmd_picture_preview.h"

#include <iostream>

#include "cli/command.h"
#include "common/png_writer.h"
#include "picture/picture_module.h"
#include "picture/tv_preview.h"

namespace zelmor::cli {
namespace {

// The one usage line, shown by UsageError on a bad call and listed as the command's usage.
constexpr char kPicturePreviewUsage[] = "zelmor picture preview IMAGE -o FILE.png [--safe]";

int RunPicturePreview(const ParsedArgs& parsed) {
    // Exactly one positional word (the image) and a given -o; otherwise the usage error and
    // kExitUsage, before any file is touched.
    if (parsed.positional.size() != 1 || !parsed.Get("-o")) return UsageError(kPicturePreviewUsage);
    const std::vector<std::string> inputs{parsed.positional[0]};
    // The output is checked before the image is read so a refused -o costs no work; `inputs` is
    // kept for OutputOptions so the PNG writer also refuses to replace the image.
    if (const int usable = CheckOutput(inputs, *parsed.Get("-o")); usable != kExitOk) return usable;
    int status = kExitOk;
    auto walked = LoadWalkedImageOrReport(parsed.positional[0], status);
    if (!walked) return status;
    // The width and height come from the picture header; when it gives none, the check below fails
    // with the decoder message.
    const auto size = PictureHeaderSize(walked->image.bytes, walked->table);
    auto info = ReadPictureInfo(walked->image.bytes, walked->table, true);
    if (!info) return ReportError(info.error());
    if (!info->decoded || !size)
        return Report(kExitFailed, info->decoderUnavailable.empty() ? "no picture decodes from the picture module"
                                                                    : info->decoderUnavailable);
    const auto picture = DecodedPictureBitmap(info->bitmap, size->width, size->height);
    if (!picture) return ReportError(picture.error());
    const TvPreview preview = DrawTvPreview(*picture, parsed.Has("--safe"));
    if (auto written = WritePng(*parsed.Get("-o"), preview.picture, OutputOptions(inputs)); !written)
        return ReportError(written.error());
    // The note is printed only after the PNG is written: as a warning when no TV system was found,
    // otherwise on stdout.
    if (preview.display.system == TvSystem::None) Warn(preview.note);
    else std::cout << preview.note << "\n";
    return kExitOk;
}

}  // namespace

// Returned rather than registered, so the picture group lists it among its commands; CLI11 refuses
// any option other than -o (valued) and --safe (flag) before RunPicturePreview runs.
Command PicturePreviewCommand() {
    return {.name = "preview", .usage = kPicturePreviewUsage, .valued = {"-o"}, .flags = {"--safe"}, .run = RunPicturePreview};
}

}  // namespace zelmor::cli

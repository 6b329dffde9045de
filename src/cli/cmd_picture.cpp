// zelmor picture encode | fit | decode | export | import: the boot picture's encoder, fit
// search and decoder, and the picture module of an image; the "pictureModule" info section.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cmd_picture_preview.h"
#include "cli/command.h"
#include "common/file_io.h"
#include "decoder/mpeg_decoder.h"
#include "picture/mpeg_encoder.h"
#include "picture/picture_fit.h"
#include "picture/picture_module.h"
#include "picture/picture_room.h"
#include "picture/picture_size_advice.h"
#include "picture/picture_stream.h"

namespace zelmor::cli {
namespace {

// True only when the whole text is one number that fits in int32: "12" passes, while "12a", "" and
// values too large for 32 bits fail.
[[nodiscard]] bool ParseInt(const std::string& text, std::int32_t& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Splits at the first lower-case x: "720x576" gives 720 and 576. "720X576", "x576" and "720x576x2"
// fail, the last because "576x2" is not a whole number.
[[nodiscard]] bool ParseSize(const std::string& text, PictureDimensions& out) {
    const auto x = text.find('x');
    return x != std::string::npos && ParseInt(text.substr(0, x), out.width) && ParseInt(text.substr(x + 1), out.height);
}

constexpr char kEncodeUsage[] = "zelmor picture encode PICTURE --size WxH --rate D -o OUT.m1v";
constexpr char kFitUsage[] = "zelmor picture fit PICTURE --size WxH --budget N -o OUT.m1v";
constexpr char kDecodeUsage[] = "zelmor picture decode STREAM -o OUT.bmp";
constexpr char kExportUsage[] = "zelmor picture export IMAGE -o FILE.bmp";
constexpr char kImportUsage[] = "zelmor picture import IMAGE PICTURE|STREAM.m1v [--size WxH] [--allow-damaged] -o OUT";

// Reads "PICTURE --size WxH --<number> N -o OUT"; false after reporting a usage error or
// a refused output.
[[nodiscard]] bool ParseEncodeArgs(const ParsedArgs& parsed, const char* usage, const std::string& numberOption,
                                   PictureDimensions& size, std::int32_t& number, int& status) {
    // status starts as kExitUsage so every early false below carries it; the results of UsageError
    // and Report are not stored.
    status = kExitUsage;
    const std::string* sizeText = parsed.Get("--size");
    const std::string* numberText = parsed.Get(numberOption);
    // One positional, --size, the number option and -o are all required, and the message does not
    // say which one is missing.
    if (parsed.positional.size() != 1 || !sizeText || !numberText || !parsed.Get("-o")) {
        UsageError(usage, "needs PICTURE, --size WxH, " + numberOption + " N and -o OUT");
        return false;
    }
    if (!ParseSize(*sizeText, size)) {
        Report(kExitUsage, "--size takes WIDTHxHEIGHT, e.g. 720x576");
        return false;
    }
    if (!ParseInt(*numberText, number)) {
        Report(kExitUsage, numberOption + " takes a whole number");
        return false;
    }
    // Only after the arguments parse is -o checked against the picture file; that result becomes
    // status and decides the return.
    status = CheckOutput({parsed.positional[0]}, *parsed.Get("-o"));
    return status == kExitOk;
}

// "quality 36.92 dB RGB PSNR, 29675 / 29696 bytes", and why a budget is left unused by
// more than a hundredth: the picture is at its finest (every macroblock at the finest scale).
void PrintQuality(const FitOutcome& fit, std::int64_t budget, const char* budgetName) {
    if (fit.qualityKnown)
        std::printf("quality %.2f dB RGB PSNR, %d / %lld bytes of the %s", fit.rgbPsnr, fit.bytes,
                    static_cast<long long>(budget), budgetName);
    else
        std::printf("quality unknown (the stream was not decoded), %d / %lld bytes of the %s", fit.bytes,
                    static_cast<long long>(budget), budgetName);
    // The finest note wins: when the budget is left unused and the picture is already at its
    // finest, the reason given is that more bytes would not help. Otherwise only the unused share
    // is named. For 29675 / 29696, the 21 unused bytes stay under a hundredth, so nothing is
    // added.
    if (LeavesBudgetUnused(fit.bytes, budget) && fit.finest)
        std::printf(": at its finest (every macroblock at the finest scale), more bytes would not help");
    else if (LeavesBudgetUnused(fit.bytes, budget))
        std::printf(": more than a hundredth of the %s unused", budgetName);
    std::printf("\n");
}

// Encodes at a fixed rate. The file becomes planes at --size, is analysed, and is encoded into a
// buffer of PredictLength(rate) bytes, which is then cut to the length Encode returns.
int RunEncode(const ParsedArgs& parsed) {
    PictureDimensions size;
    std::int32_t rate = 0;
    int status = kExitOk;
    if (!ParseEncodeArgs(parsed, kEncodeUsage, "--rate", size, rate, status)) return status;
    // A rate the encoder refuses is a usage error, checked before the picture is read.
    if (auto s = CheckMpegBitRate(rate); !s) return ReportError(s.error(), kExitUsage);
    auto file = ReadInputFile(parsed.positional[0], kMaxPictureFileBytes, kPictureLimitName);
    if (!file) return ReportError(file.error());
    auto planes = PicturePlanes(*file, size);
    if (!planes) return ReportError(planes.error());
    auto picture = MpegIntraPicture::Analyse(*planes, size.width, size.height);
    if (!picture) return ReportError(picture.error());
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(picture->PredictLength(rate)));
    auto length = picture->Encode(rate, stream);
    if (!length) return ReportError(length.error());
    stream.resize(static_cast<std::size_t>(*length));
    if (const int written = WriteOutput({parsed.positional[0]}, *parsed.Get("-o"), stream); written != kExitOk)
        return written;
    // The summary is printed only after the stream has been written.
    std::printf("bytes %d rate %d size %dx%d\n", *length, rate, size.width, size.height);
    return kExitOk;
}

// Searches for an encoding within --budget bytes. Before the search, the budget must be at least 1
// and pass CheckFitBudget for the size.
int RunFit(const ParsedArgs& parsed) {
    PictureDimensions size;
    std::int32_t budget = 0;
    int status = kExitOk;
    if (!ParseEncodeArgs(parsed, kFitUsage, "--budget", size, budget, status)) return status;
    if (budget < 1) return Report(kExitUsage, "--budget must be positive");
    if (auto s = CheckFitBudget(budget, size); !s) return ReportError(s.error());
    // The output buffer is zero-filled and UsefulOutputBytes(budget, size) long; it is cut to the
    // found length before writing.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(UsefulOutputBytes(budget, size)), 0);
    auto outcome = EncodePictureToFit(budget, parsed.positional[0], size, output);
    if (!outcome) return ReportError(outcome.error());
    // The attempts line is printed even when nothing fits, so the number of tries is still shown.
    std::printf("bytes %d attempts %d%s rate %d size %dx%d\n", outcome->bytes, outcome->attempts,
                outcome->refined ? " refined" : "", outcome->rate, outcome->size.width, outcome->size.height);
    // bytes 0 means no attempt fitted; nothing is written and the exit is kExitFailed.
    if (outcome->bytes == 0) return Report(kExitFailed, "no attempt fits the budget");
    PrintQuality(*outcome, budget, "budget");
    output.resize(static_cast<std::size_t>(outcome->bytes));
    return WriteOutput({parsed.positional[0]}, *parsed.Get("-o"), output);
}

// Decodes a stream file, limited to kMaxPictureFileBytes, into a bitmap and writes it.
int RunDecode(const ParsedArgs& parsed) {
    if (parsed.positional.size() != 1 || !parsed.Get("-o")) return UsageError(kDecodeUsage);
    const std::vector<std::string> inputs{parsed.positional[0]};
    if (const int usable = CheckOutput(inputs, *parsed.Get("-o")); usable != kExitOk) return usable;
    auto stream = ReadInputFile(parsed.positional[0], kMaxPictureFileBytes, kPictureLimitName);
    if (!stream) return ReportError(stream.error());
    auto bitmap = DecodeMpegToBitmap(*stream);
    if (!bitmap) return ReportError(bitmap.error());
    return WriteOutput(inputs, *parsed.Get("-o"), *bitmap);
}

// Exports the image's picture module as a bitmap. The true argument asks ReadPictureInfo to
// decode, unlike the info section, which passes false.
int RunExport(const ParsedArgs& parsed) {
    if (parsed.positional.size() != 1 || !parsed.Get("-o")) return UsageError(kExportUsage);
    if (const int usable = CheckOutput({parsed.positional[0]}, *parsed.Get("-o")); usable != kExitOk) return usable;
    int status = kExitOk;
    auto walked = LoadWalkedImageOrReport(parsed.positional[0], status);
    if (!walked) return status;
    ModuleTable& table = walked->table;
    auto info = ReadPictureInfo(walked->image.bytes, table, true);
    if (!info) return ReportError(info.error());
    // An undecoded picture fails with the decoder's reason when one was given, otherwise with a
    // generic message.
    if (!info->decoded)
        return Report(kExitFailed, info->decoderUnavailable.empty() ? "no picture decodes from the picture module"
                                                                    : info->decoderUnavailable);
    if (const int written = WriteOutput({parsed.positional[0]}, *parsed.Get("-o"), info->bitmap); written != kExitOk)
        return written;
    // The size and byte count printed are those stored in the picture module, not measured from
    // the bitmap.
    std::printf("size %dx%d bytes %d\n", info->module.pictureWidth, info->module.pictureHeight,
                info->module.pictureSize);
    return kExitOk;
}

// A ready stream into the picture module, with the moves of the import; refused when it
// does not decode, when its size is one the encoder refuses, or when the room is too small.
int ImportStream(const std::vector<std::string>& inputs, const std::string& output, ByteView stream, bool allowDamaged) {
    // The stream is checked before the image is loaded, so a stream that does not decode is
    // refused without reading the image.
    const auto size = CheckPictureStream(stream);
    if (!size) return Report(kExitFailed, size.error().message);
    // A size above the advised one only warns; the import goes on.
    if (ExceedsAdvisedPictureSize(*size))
        Warn("the picture size " + PictureSizeText(*size) + " passes " + AdvisedPictureSizeText() +
             ", the largest a receiver shows whole");
    int status = kExitOk;
    auto edited = LoadImageForEditOrReport(inputs[0], status);
    if (!edited) return status;
    if (const int allowed = CheckDamageAllowed(*edited, allowDamaged); allowed != kExitOk) return allowed;
    // The stream goes in unchanged. The line printed next gives its bytes, the budget, its size
    // and the two move counts the import reports.
    auto outcome = edited->ImportPictureStream(stream, "picture import");
    if (!outcome) return Report(kExitFailed, outcome.error().message);
    std::printf("bytes %d budget %d size %dx%d moved %d %d (stream taken as it is)\n", outcome->fit.bytes, outcome->budget,
                outcome->fit.size.width, outcome->fit.size.height, outcome->moves.zeroRunMoved, outcome->moves.nextModuleMoved);
    return SaveEditedImage(inputs, output, *edited, allowDamaged);
}

// Moves modules, fits the picture into the room, fixes every CRC as the save does and
// writes the image; nothing is written when the picture does not fit or the chain is
// damaged.
int RunImport(const ParsedArgs& parsed) {
    // Two positionals and -o are required. --size is optional, and when it is absent for a still
    // picture the size is derived from the room.
    if (parsed.positional.size() != 2 || !parsed.Get("-o")) return UsageError(kImportUsage);
    PictureDimensions size;
    const std::string* sizeText = parsed.Get("--size");
    if (sizeText && !ParseSize(*sizeText, size)) return Report(kExitUsage, "--size takes WIDTHxHEIGHT, e.g. 720x576");
    // The size is the user's choice; a receiver may not show more than 720x576 whole.
    if (sizeText && ExceedsAdvisedPictureSize(size))
        Warn("the picture size " + PictureSizeText(size) + " passes " + AdvisedPictureSizeText() +
             ", the largest a receiver shows whole");
    const std::string& output = *parsed.Get("-o");
    const std::vector<std::string> inputs{parsed.positional[0], parsed.positional[1]};
    // Both the image and the picture file are inputs, and both are checked against -o before
    // either is read.
    if (const int usable = CheckOutput(inputs, output); usable != kExitOk) return usable;
    auto file = ReadInputFile(parsed.positional[1], kMaxPictureFileBytes, kPictureLimitName);
    if (!file) return ReportError(file.error());
    // A ready video stream is taken as it is: its own size, not encoded again.
    if (IsVideoStream(*file)) {
        if (sizeText) return UsageError(kImportUsage, "--size cannot be given with a video stream: it keeps its own size");
        return ImportStream(inputs, output, *file, parsed.Has(kAllowDamagedFlag));
    }
    int status = kExitOk;
    auto edited = LoadImageForEditOrReport(parsed.positional[0], status);
    if (!edited) return status;
    const ModuleTable& table = edited->Table();
    // A damaged chain is refused whatever the options; other damage only without the option.
    if (auto importable = CheckPictureImportable(table); !importable) return ReportError(importable.error());
    const bool allowDamaged = parsed.Has(kAllowDamagedFlag);
    if (const int allowed = CheckDamageAllowed(*edited, allowDamaged); allowed != kExitOk) return allowed;
    // Without --size, the size is proposed from the largest space the picture could take in this
    // image.
    if (!sizeText) size = ProposedPictureSize(MaxPictureSpace(edited->Bytes(), table));
    auto outcome = edited->ImportPicture(*file, size, "picture import");
    if (!outcome) return ReportError(outcome.error());
    // This line is printed before the replaced check, so a failed fit still shows its budget and
    // attempts.
    std::printf("bytes %d budget %d attempts %d rate %d size %dx%d moved %d %d\n", outcome->fit.bytes, outcome->budget,
                outcome->fit.attempts, outcome->fit.rate, outcome->fit.size.width, outcome->fit.size.height,
                outcome->moves.zeroRunMoved, outcome->moves.nextModuleMoved);
    // A picture that does not fit ends with kExitFailed, and nothing is saved.
    if (!outcome->replaced) return Report(kExitFailed, "the picture does not fit the room");
    // In the quality line the budget is called "room".
    PrintQuality(outcome->fit, outcome->budget, "room");
    return SaveEditedImage(inputs, output, *edited, allowDamaged);
}

constexpr char kPictureUsage[] =
    "zelmor picture encode PICTURE --size WxH --rate D -o OUT.m1v\n"
    "  zelmor picture fit PICTURE --size WxH --budget N -o OUT.m1v\n"
    "  zelmor picture decode STREAM -o OUT.bmp\n"
    "  zelmor picture export IMAGE -o FILE.bmp\n"
    "  zelmor picture import IMAGE PICTURE|STREAM.m1v [--size WxH] [--allow-damaged] -o OUT\n"
    "  zelmor picture preview IMAGE -o FILE.png [--safe]";

}  // namespace

// preview comes from PicturePreviewCommand; the other five subcommands run from this file.
ZELMOR_REGISTER_COMMAND({
    .name = "picture",
    .usage = kPictureUsage,
    .commands = {{.name = "encode", .usage = kEncodeUsage, .valued = {"--size", "--rate", "-o"}, .run = RunEncode},
                 {.name = "fit", .usage = kFitUsage, .valued = {"--size", "--budget", "-o"}, .run = RunFit},
                 {.name = "decode", .usage = kDecodeUsage, .valued = {"-o"}, .run = RunDecode},
                 {.name = "export", .usage = kExportUsage, .valued = {"-o"}, .run = RunExport},
                 {.name = "import", .usage = kImportUsage, .valued = {"--size", "-o"}, .flags = {kAllowDamagedFlag}, .run = RunImport},
                 PicturePreviewCommand()},
    .missingMessage = "picture needs a subcommand (encode, fit, decode, export, import, preview)",
    .unknownMessage = "unknown picture subcommand: ",
});

// The pictureModule section of info: JSON from PictureModuleJson, and a text line from
// ReadPictureInfo without decoding, giving picture size, bytes taken and maxPictureSpace.
ZELMOR_REGISTER_INFO_SECTION(
    "pictureModule", [](const InfoImage& image) { return PictureModuleJson(image.bytes, image.table); },
    [](const InfoImage& image) -> std::string {
        const auto info = ReadPictureInfo(image.bytes, image.table, false);
        // When the picture info cannot be read, the text section shows a dash line rather than
        // failing the info command.
        if (!info) return "画面: -\n";
        return "画面大小: " + std::to_string(info->module.pictureWidth) + "x" + std::to_string(info->module.pictureHeight) +
               "\t占用空间: " + std::to_string(info->module.pictureSize) + " 字节\t最大可用空间 : " +
               std::to_string(info->maxPictureSpace) + " 字节\n";
    });

}  // namespace zelmor::cli

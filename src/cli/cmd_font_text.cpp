// zelmor font missing: the characters of a text that the image's font library lacks, with
// exit statuses as diff (0 none, 1 some, 2 trouble). zelmor font render: the text drawn
// with the library's own glyphs as an 8-bit grey PNG.
#include "cli/cmd_font_text.h"

#include <charconv>
#include <iostream>

#include "cli/command.h"
#include "common/file_io.h"
#include "common/png_writer.h"
#include "common/text_decode.h"
#include "font/font_library.h"
#include "font/library_text.h"
#include "font/text_picture.h"

namespace zelmor::cli {
namespace {

// As cmp and diff: 0 nothing missing, 1 something missing, 2 trouble.
constexpr int kExitComplete = 0;
constexpr int kExitMissing = 1;
constexpr int kExitTrouble = 2;

// Arguments shared by both text subcommands. textWord points into parsed.positional, so a TextArgs
// is only used while the ParsedArgs it was built from lives.
struct TextArgs {
    const ParsedArgs& parsed;
    std::string image = {};
    const std::string* textWord = nullptr;  // TEXT
    const std::string* textFile = nullptr;  // --file FILE
};

constexpr char kFontMissingUsage[] = "zelmor font missing IMAGE (TEXT | --file FILE) [--json]";
constexpr char kFontRenderUsage[] =
    "zelmor font render IMAGE (TEXT | --file FILE) -o FILE.png [--scale N] [--font-file PATH]";

// IMAGE and exactly one of TEXT and --file; false after the usage error.
[[nodiscard]] bool ParseTextArgs(const char* usage, TextArgs& out) {
    const auto& positional = out.parsed.positional;
    out.textFile = out.parsed.Get("--file");
    // With --file the only positional is IMAGE; without it, IMAGE and TEXT. `IMAGE --file t.txt`
    // passes, while `IMAGE abc --file t.txt` and a bare `IMAGE` are refused.
    if (positional.empty() || positional.size() != (out.textFile ? 1u : 2u)) {
        UsageError(usage, "needs IMAGE and either TEXT or --file FILE");
        return false;
    }
    out.image = positional[0];
    // textWord is set only when --file is absent, so after success exactly one of textWord and
    // textFile is non-null.
    if (!out.textFile) out.textWord = &positional[1];
    return true;
}

// Takes the bytes from the file or from the command-line word, both held to kMaxLookupTextBytes,
// then decodes them into characters. A word that is too long fails with TooLarge before any
// decoding.
Result<std::u32string> ReadText(const TextArgs& a) {
    std::vector<std::uint8_t> bytes;
    if (a.textFile) {
        auto file = ReadInputFile(*a.textFile, kMaxLookupTextBytes, kLookupTextLimitName);
        if (!file) return unexpected(file.error());
        bytes = std::move(*file);
    } else {
        if (a.textWord->size() > kMaxLookupTextBytes) return Fail(ErrorCode::TooLarge, "文本太长");
        bytes.assign(a.textWord->begin(), a.textWord->end());
    }
    auto text = DecodeText(bytes);
    if (!text) return unexpected(text.error());
    return std::move(text->characters);
}

}  // namespace

// Loads the image once, handing every piece read to the map search. It then analyses the font
// library from the image bytes, the module table and what the search found. The returned
// ImageLibrary owns the walked image that mainCode() reads.
std::optional<ImageLibrary> LoadImageLibraryOrReport(const std::string& path, int& status, int noLibraryStatus) {
    // The map search runs over each piece as it is read, as for `zelmor info`.
    MapTableSearch mapSearch;
    auto walked = LoadWalkedImageOrReport(path, status, [&](ByteView readSoFar) { mapSearch.Feed(readSoFar); });
    if (!walked) return std::nullopt;
    // The library is filled in only after the walked image is moved in, so the analysis reads the
    // bytes held by the value that is returned.
    ImageLibrary loaded{std::move(*walked), {}};
    loaded.library = AnalyseFontLibrary(loaded.walked.image.bytes, loaded.walked.table, mapSearch.Found());
    // A load failure has already set status before returning; only the no-library case sets it
    // here, to noLibraryStatus.
    if (!loaded.library.located()) {
        status = Report(noLibraryStatus, kNoLibraryLocated);
        return std::nullopt;
    }
    return loaded;
}

namespace {

// Every failure here ends in kExitTrouble, so the caller sees 2 for trouble and 1 only when the
// text has characters the library lacks.
int RunFontMissing(const ParsedArgs& args) {
    TextArgs a{args};
    if (!ParseTextArgs(kFontMissingUsage, a)) return kExitTrouble;
    // The text is read and decoded before the image is loaded, so a bad text is reported without
    // reading the image.
    const auto text = ReadText(a);
    if (!text) return Report(kExitTrouble, text.error().message);
    int status = kExitOk;
    // kExitTrouble is passed so that an image without a library also ends with 2, instead of the
    // default kExitFailed.
    const auto loaded = LoadImageLibraryOrReport(a.image, status, kExitTrouble);
    if (!loaded) return kExitTrouble;
    const auto held = HeldCharacters::Read(loaded->library, loaded->mainCode());
    if (!held) return Report(kExitTrouble, held.error().message);
    const MissingCharacters report = FindMissingCharacters(*held, *text);
    if (a.parsed.Has("--json")) PrintJson(MissingCharactersJson(report));
    else std::cout << MissingCharactersText(report);
    // Complete() picks between 0 and 1 only after the report has been printed in either form.
    return report.Complete() ? kExitComplete : kExitMissing;
}

// Unlike font missing, usage errors here end in kExitUsage, and load failures end in the status
// they reported.
int RunFontRender(const ParsedArgs& args) {
    TextArgs a{args};
    if (!ParseTextArgs(kFontRenderUsage, a)) return kExitUsage;
    const std::string* output = a.parsed.Get("-o");
    if (!output) return UsageError(kFontRenderUsage, "needs -o FILE.png");
    int scale = kDefaultTextScale;
    if (const std::string* text = a.parsed.Get("--scale")) {
        // from_chars must consume the whole value: "3x" stops before its end and is refused. A
        // value outside kMinTextScale..kMaxTextScale is refused after parsing.
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), scale);
        if (ec != std::errc() || end != text->data() + text->size() || scale < kMinTextScale || scale > kMaxTextScale)
            return Report(kExitUsage, "--scale takes a whole number from 1 to 8");
    }
    // The image and any text file are both inputs, and -o is checked against them before anything
    // is read.
    std::vector<std::string> inputs{a.image};
    if (a.textFile) inputs.push_back(*a.textFile);
    if (const int usable = CheckOutput(inputs, *output); usable != kExitOk) return usable;
    const auto text = ReadText(a);
    if (!text) return ReportError(text.error());
    int status = kExitOk;
    const auto loaded = LoadImageLibraryOrReport(a.image, status);
    if (!loaded) return status;
    // ASCII is drawn with the generator's font: its default face, or the file named.
    RasterSettings asciiFont;
    if (const std::string* file = a.parsed.Get("--font-file")) asciiFont.fontFile = *file;
    // Characters the library lacks do not stop the drawing; they come back in dots->missing.
    const auto dots = DrawLibraryText(loaded->library, loaded->mainCode(), *text, asciiFont, scale);
    if (!dots) return ReportError(dots.error());
    // TextDotsToGrey is given the same scale that DrawLibraryText used.
    const GreyBitmap picture = TextDotsToGrey(*dots, scale);
    if (auto written = WriteGreyPng(*output, picture, OutputOptions(inputs)); !written) return ReportError(written.error());
    // The warning comes only after the PNG is written, and it does not change the exit status.
    if (!dots->missing.empty()) Warn(MissingCountText(dots->missing.size(), dots->missing));
    std::cout << picture.width << "x" << picture.height << " pixels\n";
    return kExitOk;
}

}  // namespace

// These commands are returned for the font group rather than registered here. --file takes a value
// and --json is a bare flag.
Command FontMissingCommand() {
    return {.name = "missing", .usage = kFontMissingUsage, .valued = {"--file"}, .flags = {"--json"}, .run = RunFontMissing};
}

// Render takes four valued options and no bare flags.
Command FontRenderCommand() {
    return {.name = "render", .usage = kFontRenderUsage, .valued = {"--file", "-o", "--scale", "--font-file"},
            .run = RunFontRender};
}

}  // namespace zelmor::cli

// zelmor font export-list / dedupe / show, and the "font" section of zelmor info
#include <algorithm>
#include <charconv>
#include <iostream>
#include <sstream>

#include "cli/cmd_font_text.h"
#include "cli/command.h"
#include "common/cp936.h"
#include "common/file_io.h"
#include "common/png_writer.h"
#include "font/character_list.h"
#include "font/font_display.h"
#include "font/font_generator.h"
#include "font/font_library.h"
#include "font/inspector.h"
#include "font/text_import.h"
#include "image/module_io.h"
#include "image/module_table.h"

namespace zelmor::cli {
namespace {

// Registers the font subcommands and the font section of zelmor info. Each Run function checks its
// arguments and the output path before it reads any input, loads what it needs through the
// OrReport helpers (which set the status returned on failure), and writes only at the end. The
// drawing subcommands share the font options: DrawingCommand adds them to a command's option
// lists, and ParseRasterSettings turns them into RasterSettings before any positional check, so a
// bad --size or --offset is reported first. The info section analyses the font library of an image
// that is already loaded.
constexpr char kGenerateUsage[] =
    "zelmor font generate (--standard | --text FILE) [font options] -o FILE";
constexpr char kImportUsage[] = "zelmor font import IMAGE LIST.txt [--allow-cut] [--keep-glyphs] [--allow-damaged] [font options] -o OUT";
constexpr char kGlyphUsage[] = "zelmor font glyph (CHAR | --code HEX) [font options]";
// The group's whole usage, which also lists missing and render, whose commands come from
// FontMissingCommand and FontRenderCommand.
constexpr char kFontUsage[] =
    "zelmor font export-list IMAGE -o FILE.txt | font dedupe TEXT.txt -o FILE.txt | font show IMAGE -o FILE.png [--all]\n"
    "zelmor font generate (--standard | --text FILE) [font options] -o FILE\n"
    "zelmor font import IMAGE LIST.txt [--allow-cut] [--keep-glyphs] [--allow-damaged] [font options] -o OUT\n"
    "zelmor font missing IMAGE (TEXT | --file FILE) [--json]\n"
    "zelmor font render IMAGE (TEXT | --file FILE) -o FILE.png [--scale N] [--font-file PATH]\n"
    "zelmor font glyph (CHAR | --code HEX) [font options]\n"
    "  font options: [--font FACE] [--regular] [--italic] [--size PT] [--offset X,Y] [--font-file PATH]";
constexpr char kExportListUsage[] = "zelmor font export-list IMAGE -o FILE.txt";
constexpr char kDedupeUsage[] = "zelmor font dedupe TEXT.txt -o FILE.txt";
constexpr char kShowUsage[] = "zelmor font show IMAGE -o FILE.png [--all]";

// A command that draws with the font options, besides its own.
Command DrawingCommand(Command command) {
    // The font options are appended after the command's own lists: four that take a value and two
    // flags.
    for (const std::string_view option : {"--font", "--size", "--offset", "--font-file"}) command.valued.push_back(option);
    for (const std::string_view flag : {"--regular", "--italic"}) command.flags.push_back(flag);
    return command;
}

// "INPUT -o OUT": checks the output; the exit status of a refused call (usage printed) otherwise.
[[nodiscard]] int InputAndOutput(const ParsedArgs& a, const char* usage) {
    // Exactly one positional and -o are required. CheckOutput gets the input too, and kExitOk
    // means the caller may go on.
    if (a.positional.size() != 1 || !a.Get("-o")) return UsageError(usage);
    return CheckOutput({a.positional[0]}, *a.Get("-o"));
}

int RunExportList(const ParsedArgs& a) {
    if (const int usable = InputAndOutput(a, kExportListUsage); usable != kExitOk) return usable;
    int status = kExitOk;
    const auto loaded = LoadImageLibraryOrReport(a.positional[0], status);
    if (!loaded) return status;
    const auto bytes = ExportCharacterListBytes(loaded->library, loaded->mainCode());
    if (!bytes) return ReportError(bytes.error());
    if (const int written = WriteOutput({a.positional[0]}, *a.Get("-o"), *bytes); written != kExitOk) return written;
    // The count comes from the library's charCount and is printed only after the list was written.
    std::cout << loaded->library.charCount << " characters\n";
    return kExitOk;
}

int RunDedupe(const ParsedArgs& a) {
    if (const int usable = InputAndOutput(a, kDedupeUsage); usable != kExitOk) return usable;
    const std::string& output = *a.Get("-o");
    // The text is read with a size cap of kMaxCharacterTextBytes.
    const auto text = ReadInputFile(a.positional[0], kMaxCharacterTextBytes, kTextLimitName);
    if (!text) return ReportError(text.error());
    // WriteDeduplicatedList writes the output itself and returns its count and path, so there is
    // no separate WriteOutput here.
    const auto list = WriteDeduplicatedList(*text, output, OutputOptions({a.positional[0]}));
    if (!list) return ReportError(list.error());
    std::cout << list->count << " characters (" << list->path.string() << ")\n";
    return kExitOk;
}

int RunShow(const ParsedArgs& a) {
    if (const int usable = InputAndOutput(a, kShowUsage); usable != kExitOk) return usable;
    int status = kExitOk;
    const auto loaded = LoadImageLibraryOrReport(a.positional[0], status);
    if (!loaded) return status;
    PictureBitmap picture;
    // With --all the whole library is drawn, which can fail; without it ShowFontLibrary returns a
    // picture directly.
    if (a.Has("--all")) {
        auto whole = ShowWholeFontLibrary(loaded->library, loaded->mainCode());
        if (!whole) return ReportError(whole.error());
        // Only a warning: the picture still holds the first kMaxShownGlyphs glyphs and is written.
        if (loaded->library.charCount > kMaxShownGlyphs)
                Warn("the library claims " + std::to_string(loaded->library.charCount) + " characters; the picture shows the first " +
                 std::to_string(kMaxShownGlyphs) + " (the most a picture shows)");
        picture = std::move(*whole);
    } else {
        picture = ShowFontLibrary(loaded->library, loaded->mainCode());
    }
    if (auto written = WritePng(*a.Get("-o"), picture, OutputOptions({a.positional[0]})); !written)
        return ReportError(written.error());
    return kExitOk;
}


// Succeeds only when from_chars reads the whole text as an int: "12pt", an empty text and a value
// out of int's range all fail.
[[nodiscard]] bool ParseInt(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The raster settings from the font options; false (usage printed) when one is refused.
[[nodiscard]] bool ParseRasterSettings(const ParsedArgs& a, RasterSettings& s) {
    if (const auto* face = a.Get("--font")) s.fontFace = *face;
    if (const auto* file = a.Get("--font-file")) s.fontFile = *file;
    if (a.Has("--regular")) s.weight = kWeightRegular;
    if (a.Has("--italic")) s.italic = true;
    if (const auto* size = a.Get("--size")) {
        int points = 0;
        // A size that does not parse or falls outside kMinPointSize to kMaxPointSize is refused.
        if (!ParseInt(*size, points) || points < kMinPointSize || points > kMaxPointSize) {
            Report(kExitUsage, "--size takes points from 12 to 24");
            return false;
        }
        s.pointSize = points;
    }
    if (const auto* offset = a.Get("--offset")) {
        // The text is split at the first comma: "3,4" gives x 3 and y 4, while "3,4,5" fails
        // because "4,5" is not a whole number; a missing comma is refused too.
        const auto comma = offset->find(',');
        int x = -1;
        int y = -1;
        if (comma == std::string::npos || !ParseInt(std::string_view(*offset).substr(0, comma), x) ||
            !ParseInt(std::string_view(*offset).substr(comma + 1), y) || x < kMinOffset || x > kMaxOffset ||
            y < kMinOffset || y > kMaxOffset) {
            Report(kExitUsage, "--offset takes X,Y, each from 0 to 12");
            return false;
        }
        s.offsetX = x;
        s.offsetY = y;
    }
    return true;
}

void PrintRun(const RenderResult& render, const RasterSettings& s) {
    std::cout << "汉字数量: " << render.glyphCount << "\n" << render.durationText << "\n";
    // The face line appears only when a drawing face was reported and differs from the face asked
    // for.
    if (!render.drawingFace.empty() && render.drawingFace != s.fontFace)
        std::cout << "字体: " << s.fontFace << " -> " << render.drawingFace << "\n";
}

int RunGenerate(const ParsedArgs& a) {
    RasterSettings s;
    if (!ParseRasterSettings(a, s)) return kExitUsage;
    const bool standard = a.Has("--standard");
    // No positional, an -o, and exactly one of --standard and --text: both or neither make the
    // comparison true and print the usage.
    if (!a.positional.empty() || !a.Get("-o") || standard == (a.Get("--text") != nullptr)) return UsageError(kGenerateUsage);
    const std::string& output = *a.Get("-o");
    std::vector<std::string> inputs;
    // Only the text file is an input to check against the output; --standard reads no file.
    if (!standard) inputs.push_back(*a.Get("--text"));
    if (const int usable = CheckOutput(inputs, output); usable != kExitOk) return usable;
    // Starts as an empty success so each branch can assign its own result.
    Result<RenderResult> render = RenderResult{};
    std::size_t records = 0;
    if (standard) {
        render = RenderGlyphs(s, {});
        // The standard set writes kGridGlyphCount records; a text writes one per two CP936 bytes.
        records = kGridGlyphCount;
    } else {
        const auto memo = ReadMemoTextFile(*a.Get("--text"));
        if (!memo) return ReportError(memo.error());
        // Fewer than two bytes hold no character, so nothing would be drawn.
        if (memo->cp936.size() < 2) return Report(kExitFailed, "the text has fewer than 2 bytes: nothing to draw");
        render = RenderSmallLibrary(s, memo->cp936);
        // An odd trailing byte is dropped: 7 bytes give 3 records.
        records = memo->cp936.size() / 2;
    }
    if (!render) return ReportError(render.error());
    // Never writes more records than were drawn: with 100 asked and 80 drawn, 80 times kGlyphBytes
    // bytes are written.
    records = std::min(records, static_cast<std::size_t>(render->glyphCount));
    if (const int written = WriteOutput(inputs, output, ByteView(render->glyphs).first(records * kGlyphBytes));
        written != kExitOk)
        return written;
    PrintRun(*render, s);
    std::cout << records << " glyphs, " << records * kGlyphBytes << " bytes\n";
    return kExitOk;
}

int RunImport(const ParsedArgs& a) {
    RasterSettings s;
    if (!ParseRasterSettings(a, s)) return kExitUsage;
    if (a.positional.size() != 2 || !a.Get("-o")) return UsageError(kImportUsage);
    const std::string& output = *a.Get("-o");
    const std::vector<std::string> inputs{a.positional[0], a.positional[1]};
    // Both the image and the list are checked against the output path.
    if (const int usable = CheckOutput(inputs, output); usable != kExitOk) return usable;
    int status = kExitOk;
    auto edited = LoadImageForEditOrReport(a.positional[0], status);
    if (!edited) return status;
    const bool allowDamaged = a.Has(kAllowDamagedFlag);
    // Damage is checked before the list is read or any glyph drawn.
    if (const int allowed = CheckDamageAllowed(*edited, allowDamaged); allowed != kExitOk) return allowed;
    if (!CanImportText(edited->Font())) return Report(kExitFailed, kNoLibraryMessage);
    const auto list = ReadCharacterListFile(a.positional[1], edited->Font());
    if (!list) return ReportError(list.error());
    const bool allowCut = a.Has("--allow-cut");
    const bool keepGlyphs = a.Has("--keep-glyphs");
    // The cut callback answers every cut the same way, so --allow-cut accepts or refuses them all
    // at once.
    const auto imported = edited->ImportFont(*list, s, {}, [allowCut](const GlyphCut&) { return allowCut; }, "font import",
                                            keepGlyphs);
    if (!imported) return ReportError(imported.error());
    // Warnings do not stop the save that follows.
    if (imported->glyphDataCut) Warn(GlyphDataCutText(imported->cut));
    if (!imported->unreadable.empty()) Warn(UnreadableGlyphsText(imported->unreadable));
    if (const int saved = SaveEditedImage(inputs, output, *edited, allowDamaged); saved != kExitOk) return saved;
    PrintRun(imported->render, s);
    std::cout << imported->characters << " characters, " << imported->trimmedBytes << " glyph bytes"
              << (imported->mapWritten ? "" : ", map kept") << "\n";
    if (keepGlyphs) std::cout << KeptGlyphsText(*imported) << "\n";
    std::cout << kTextImportedMessage << "\n";
    return kExitOk;
}

int RunGlyph(const ParsedArgs& a) {
    RasterSettings s;
    if (!ParseRasterSettings(a, s)) return kExitUsage;
    const std::string* code = a.Get("--code");
    // Exactly one of --code and a single positional: both, neither or more than one positional
    // print the usage.
    if ((code != nullptr) == (a.positional.size() == 1) || a.positional.size() > 1) return UsageError(kGlyphUsage);
    std::vector<std::uint8_t> character;
    if (code) {
        // Three outcomes: an error and a code that is not four hex digits end with the usage
        // status, and a code that holds no character ends as failed.
        const auto bytes = CharacterBytesOfCode(*code);
        if (!bytes) return ReportError(bytes.error(), kExitUsage);
        if (!*bytes) return Report(kExitUsage, "--code takes four hexadecimal digits");
        if (!HoldsCharacters(**bytes)) return Report(kExitFailed, CodeHoldsNoCharacterMessage(*code));
        character = **bytes;
    } else {
        // A typed character is converted from UTF-8 to CP936 before drawing.
        character = Utf8ToCp936(a.positional[0]);
    }
    const auto preview = DrawPreview(s, character);
    if (!preview) return ReportError(preview.error());
    // The code line is printed only when CodeOfCharacter finds a code for the bytes.
    if (const auto c = CodeOfCharacter(character))
        std::cout << "编码: " << c->code << "  区码: " << c->zone << "  位码: " << c->position << "\n";
    std::cout << "字体: " << preview->drawingFace << "\n";
    // One text row per dot row, '#' for a set dot; Dot takes the column first.
    for (int r = 0; r < kGlyphDots; ++r) {
        std::string line;
        for (int c = 0; c < kGlyphDots; ++c) line += preview->Dot(c, r) ? '#' : '.';
        std::cout << line << "\n";
    }
    return kExitOk;
}

Json FontSectionJson(const InfoImage& image) {
    return FontLibraryJson(AnalyseFontLibrary(image.bytes, image.table, image.mapSearch));
}

std::string FontSectionText(const InfoImage& image) {
    // Both section forms analyse the same bytes, module table and map search; the text prints a
    // dash when the character count text is empty.
    const FontSummary s = FontSummaryTexts(AnalyseFontLibrary(image.bytes, image.table, image.mapSearch));
    if (s.charCount.empty()) return "字库: -\n";
    std::ostringstream out;
    out << "字库长度: " << s.glyphDataLength << "\t字库地址: " << s.glyphDataStart << "\n"
        << "文字数量: " << s.charCount << "\t文字地址: " << s.codeTableStart << "\n";
    return out.str();
}

}  // namespace

// generate, import and glyph go through DrawingCommand so they accept the font options; an unknown
// subcommand is reported after the unknownMessage prefix.
ZELMOR_REGISTER_COMMAND({
    .name = "font",
    .usage = kFontUsage,
    .commands = {{.name = "export-list", .usage = kExportListUsage, .valued = {"-o"}, .run = RunExportList},
                 {.name = "dedupe", .usage = kDedupeUsage, .valued = {"-o"}, .run = RunDedupe},
                 {.name = "show", .usage = kShowUsage, .valued = {"-o"}, .flags = {"--all"}, .run = RunShow},
                 DrawingCommand({.name = "generate", .usage = kGenerateUsage, .valued = {"-o", "--text"}, .flags = {"--standard"},
                                 .run = RunGenerate}),
                 DrawingCommand({.name = "import", .usage = kImportUsage, .valued = {"-o"},
                                 .flags = {"--allow-cut", "--keep-glyphs", kAllowDamagedFlag}, .run = RunImport}),
                 DrawingCommand({.name = "glyph", .usage = kGlyphUsage, .valued = {"--code"}, .run = RunGlyph}),
                 FontMissingCommand(), FontRenderCommand()},
    .unknownMessage = "unknown font command: ",
});
// Adds the font section to zelmor info, with one function for JSON and one for text.
ZELMOR_REGISTER_INFO_SECTION("font", FontSectionJson, FontSectionText);

}  // namespace zelmor::cli

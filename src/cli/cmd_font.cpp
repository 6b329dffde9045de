// zelmor font export-list / dedupe / show, and the "font" section of zelmor info
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "common/file_io.h"
#include "common/png_writer.h"
#include "font/character_list.h"
#include "font/font_display.h"
#include "font/font_library.h"
#include "image/module_table.h"

namespace zelmor::cli {
namespace {

constexpr char kFontUsage[] =
    "zelmor font export-list IMAGE -o FILE.txt | font dedupe TEXT.txt -o FILE.txt | font show IMAGE -o FILE.png [--all]";
constexpr char kNoLibraryMessage[] = "no font library located in the image";

struct LoadedLibrary {
    FirmwareImage image;
    ModuleTable table;
    FontLibrary library;
    ByteView mainCode() const { return MainCodeData(image.bytes, table); }
};

std::optional<LoadedLibrary> LoadLibrary(const std::string& path, int& status) {
    auto image = LoadImageOrReport(path, status);
    if (!image) return std::nullopt;
    LoadedLibrary loaded{std::move(*image), {}, {}};
    WalkModuleChain(loaded.image.bytes, loaded.table);
    loaded.library = AnalyseFontLibrary(loaded.image.bytes, loaded.table);
    if (!loaded.library.located()) {
        status = Report(kExitFailed, kNoLibraryMessage);
        return std::nullopt;
    }
    return loaded;
}

// Splits "IMAGE -o OUT [flags]" into input and output; false (usage printed) otherwise.
bool InputAndOutput(const std::vector<std::string>& args, ParsedArgs& a, const char* usage) {
    if (!ParseArgs(args, {"-o"}, a)) return false;
    if (a.positional.size() != 1 || !a.Get("-o")) {
        Report(kExitUsage, std::string("usage: ") + usage);
        return false;
    }
    return true;
}

int RunExportList(const std::vector<std::string>& args) {
    ParsedArgs a;
    if (!InputAndOutput(args, a, "zelmor font export-list IMAGE -o FILE.txt")) return kExitUsage;
    int status = kExitOk;
    const auto loaded = LoadLibrary(a.positional[0], status);
    if (!loaded) return status;
    const auto bytes = ExportCharacterListBytes(loaded->library, loaded->mainCode());
    if (!bytes) return Report(kExitFailed, bytes.error().message);
    if (const int written = WriteOutput(a.positional[0], *a.Get("-o"), *bytes); written != kExitOk) return written;
    std::cout << loaded->library.charCount << " characters\n";
    return kExitOk;
}

int RunDedupe(const std::vector<std::string>& args) {
    ParsedArgs a;
    if (!InputAndOutput(args, a, "zelmor font dedupe TEXT.txt -o FILE.txt")) return kExitUsage;
    const std::string& output = *a.Get("-o");
    if (output == a.positional[0] || SameFile(a.positional[0], output))
        return Report(kExitUsage, "-o must not name the input file");
    const auto text = ReadWholeFile(a.positional[0]);
    if (!text) return Report(kExitFailed, text.error().message);
    const auto list = WriteDeduplicatedList(*text, output);
    if (!list) return Report(list.error().code == ErrorCode::InvalidArgument ? kExitUsage : kExitFailed, list.error().message);
    std::cout << list->count << " characters (" << DeduplicatedListFileName(list->count) << ")\n";
    return kExitOk;
}

int RunShow(const std::vector<std::string>& args) {
    ParsedArgs a;
    if (!InputAndOutput(args, a, "zelmor font show IMAGE -o FILE.png [--all]")) return kExitUsage;
    int status = kExitOk;
    const auto loaded = LoadLibrary(a.positional[0], status);
    if (!loaded) return status;
    Bitmap picture;
    if (a.Has("--all")) {
        auto whole = ShowWholeFontLibrary(loaded->library, loaded->mainCode());
        if (!whole) return Report(kExitFailed, whole.error().message);
        picture = std::move(*whole);
    } else {
        picture = ShowFontLibrary(loaded->library, loaded->mainCode());
    }
    const std::string& output = *a.Get("-o");
    if (output == a.positional[0] || SameFile(a.positional[0], output))
        return Report(kExitUsage, "-o must not name the input file");
    if (auto written = WritePng(output, picture); !written) return Report(kExitFailed, written.error().message);
    return kExitOk;
}

int RunFont(const std::vector<std::string>& args) {
    if (args.empty()) return Report(kExitUsage, std::string("usage: ") + kFontUsage);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "export-list") return RunExportList(rest);
    if (args[0] == "dedupe") return RunDedupe(rest);
    if (args[0] == "show") return RunShow(rest);
    return Report(kExitUsage, "unknown font command: " + args[0] + "\nusage: " + kFontUsage);
}

std::string FontSectionJson(const FirmwareImage& image, const ModuleTable& table) {
    return FontLibraryJson(AnalyseFontLibrary(image.bytes, table));
}

std::string FontSectionText(const FirmwareImage& image, const ModuleTable& table) {
    const FontSummary s = FontSummaryTexts(AnalyseFontLibrary(image.bytes, table));
    if (s.charCount.empty()) return "字库: -\n";
    std::ostringstream out;
    out << "字库长度: " << s.glyphDataLength << "\t字库地址: " << s.glyphDataStart << "\n"
        << "文字数量: " << s.charCount << "\t文字地址: " << s.codeTableStart << "\n";
    return out.str();
}

}  // namespace

ZELMOR_REGISTER_COMMAND("font", kFontUsage, RunFont);
ZELMOR_REGISTER_INFO_SECTION("font", FontSectionJson, FontSectionText);

}  // namespace zelmor::cli

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/file_io.h"

namespace zelmor::cli {

namespace {
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

// The image commands first, then the groups by name; continuation lines indented.
void PrintUsage(std::FILE* to) {
    static const std::vector<std::string> kFirst{"info", "export", "export-segment", "import", "import-segment", "save"};
    auto rank = [](const Command& c) {
        const auto at = std::find(kFirst.begin(), kFirst.end(), c.name);
        return std::make_pair(static_cast<int>(at - kFirst.begin()), c.name);
    };
    std::vector<const Command*> sorted;
    for (const Command& c : Commands()) sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(), [&](const Command* a, const Command* b) { return rank(*a) < rank(*b); });
    std::fputs("usage:\n", to);
    for (const Command* c : sorted) {
        std::string usage = c->usage;
        for (std::size_t at = usage.find('\n'); at != std::string::npos; at = usage.find('\n', at + 1)) {
            const std::size_t next = usage.find_first_not_of(' ', at + 1);
            usage.replace(at + 1, (next == std::string::npos ? usage.size() : next) - at - 1, "  ");
        }
        std::fprintf(to, "  %s\n", usage.c_str());
    }
}
std::vector<InfoSection>& InfoRegistry() {
    static std::vector<InfoSection> sections;
    return sections;
}
}  // namespace

bool RegisterInfoSection(InfoSection section) {
    InfoRegistry().push_back(std::move(section));
    return true;
}

const std::vector<InfoSection>& InfoSections() { return InfoRegistry(); }

std::optional<FirmwareImage> LoadImageOrReport(const std::string& path, int& status) {
    auto image = LoadFirmwareImage(path);
    if (!image) {
        status = Report(image.error().code == ErrorCode::NotAnImage ? kExitUsage : kExitFailed, image.error().message);
        return std::nullopt;
    }
    return std::move(*image);
}

std::optional<WalkedImage> LoadWalkedImageOrReport(const std::string& path, int& status) {
    auto image = LoadImageOrReport(path, status);
    if (!image) return std::nullopt;
    WalkedImage walked{std::move(*image), {}};
    WalkModuleChain(walked.image.bytes, walked.table);
    return walked;
}

std::optional<EditedImage> LoadImageForEditOrReport(const std::string& path, int& status) {
    auto image = LoadImageOrReport(path, status);
    if (!image) return std::nullopt;
    EditedImage edited{std::move(*image), {}};
    RewalkImage(edited.image.bytes, edited.state, EditKind::Open);
    return edited;
}

int SaveEditedImage(const std::string& input, const std::string& output, EditedImage& edited, bool allowDamaged) {
    if (OutputNamesInput(input, output)) return kExitUsage;
    const auto saved = SaveImageChecked(edited.image.bytes, edited.state, output, allowDamaged);
    if (!saved) return Report(kExitFailed, saved.error().message);
    for (const std::string& problem : saved->damage) Report(kExitOk, "已损坏 (仍然保存): " + problem);
    return kExitOk;
}

bool OutputNamesInput(const std::string& input, const std::string& output) {
    if (output != input && !SameFile(input, output)) return false;
    Report(kExitUsage, "-o must not name the input file");
    return true;
}

int WriteOutput(const std::string& input, const std::string& output, ByteView bytes) {
    if (OutputNamesInput(input, output)) return kExitUsage;
    if (auto written = WriteFileAtomic(output, bytes); !written) return Report(kExitFailed, written.error().message);
    return kExitOk;
}

bool RegisterCommand(Command command) {
    Registry().push_back(std::move(command));
    return true;
}

const std::vector<Command>& Commands() { return Registry(); }

int Report(int status, std::string_view message) {
    std::cerr << "zelmor: " << message << '\n';
    return status;
}

bool ParsedArgs::Has(std::string_view name) const {
    for (const auto& [key, value] : options)
        if (key == name) return true;
    return false;
}

const std::string* ParsedArgs::Get(std::string_view name) const {
    for (const auto& [key, value] : options)
        if (key == name) return &value;
    return nullptr;
}

bool ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued, ParsedArgs& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            bool takes_value = false;
            for (const auto& v : valued) takes_value |= (v == a);
            if (takes_value) {
                if (i + 1 >= args.size()) {
                    Report(kExitUsage, "option " + a + " needs a value");
                    return false;
                }
                out.options.emplace_back(a, args[++i]);
            } else {
                out.options.emplace_back(a, "");
            }
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

}  // namespace zelmor::cli

int main(int argc, char** argv) {
    using namespace zelmor::cli;
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? kExitUsage : kExitOk;
    }
    const std::string name = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    for (const Command& c : Commands()) {
        if (c.name == name) return c.run(rest);
    }
    Report(kExitUsage, "unknown command: " + name);
    PrintUsage(stderr);
    return kExitUsage;
}

/*
 * Holds the program's entry point and the helpers shared by the subcommands. RegisterCommand and
 * RegisterInfoSection fill two registries, and Commands and InfoSections read them back. The
 * loaders print any error to stderr, put the exit code in the caller's status and return nullopt.
 * Output paths go through CheckOutputTarget and WriteFileAtomic, with the inputs as the files an
 * output must not overwrite. Report, Warn and UsageError print "zelmor:" lines through
 * TerminalLines.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/terminal_text.h"
#include "common/file_io.h"
#include "image/image_check.h"

namespace zelmor::cli {

namespace {
// A function-local static is built on first use, so it is ready even when registration runs during
// the static initialisation of other files.
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

std::vector<InfoSection>& InfoRegistry() {
    static std::vector<InfoSection> sections;
    return sections;
}
}  // namespace

bool RegisterInfoSection(InfoSection section) {
    InfoRegistry().push_back(std::move(section));
    // Always returns true; registration cannot fail.
    return true;
}

const std::vector<InfoSection>& InfoSections() { return InfoRegistry(); }

// On success the caller's status is left untouched; only a failure writes ReportError's code into
// it.
std::optional<FirmwareImage> LoadImageOrReport(const std::string& path, int& status) {
    auto image = LoadFirmwareImage(path);
    if (!image) {
        status = ReportError(image.error());
        return std::nullopt;
    }
    return std::move(*image);
}

std::optional<WalkedImage> LoadWalkedImageOrReport(const std::string& path, int& status, const PieceReader& alsoRead) {
    auto scanned = ReadAndWalkImage(path, kMaxImageBytes, kImageLimitName, alsoRead);
    if (!scanned) {
        status = ReportError(scanned.error());
        return std::nullopt;
    }
    // The walked bytes become a FirmwareImage tied to the path, and they are paired with the table
    // the walk produced.
    return WalkedImage{FirmwareImage{std::move(scanned->bytes), path}, std::move(scanned->table)};
}

WriteOptions OutputOptions(const std::vector<std::string>& inputs) {
    // Every input path becomes a path the output must not replace; the second member keeps its
    // default.
    return WriteOptions{std::vector<std::filesystem::path>(inputs.begin(), inputs.end()), {}};
}

std::optional<ImageDocument> LoadImageForEditOrReport(const std::string& path, int& status) {
    auto image = LoadImageOrReport(path, status);
    if (!image) return std::nullopt;
    // in_place default-constructs the document so that Open can take ownership of the loaded
    // image.
    std::optional<ImageDocument> edited(std::in_place);
    edited->Open(std::move(*image));
    return edited;
}

int SaveEditedImage(const std::vector<std::string>& inputs, const std::string& output, ImageDocument& edited,
                    bool allowDamaged) {
    const auto saved = edited.Save(output, OutputOptions(inputs), allowDamaged);
    if (!saved) return ReportError(saved.error());
    // Each damage problem is warned about, yet the save still counts as success.
    for (const std::string& problem : saved->damage) Warn("saved although damaged: " + problem);
    return kExitOk;
}

int CheckDamageAllowed(const ImageDocument& edited, bool allowDamaged) {
    if (allowDamaged) return kExitOk;
    const auto damage = FindDamage(edited.Bytes(), edited.Table(), true);
    // When damage is found, the exit is kExitFailed with the refusal text; allowDamaged skips the
    // check entirely.
    return damage.empty() ? kExitOk : Report(kExitFailed, DamagedImageRefusal(damage));
}

[[nodiscard]] int CheckOutput(const std::vector<std::string>& inputs, const std::string& output) {
    if (auto allowed = CheckOutputTarget(output, OutputOptions(inputs).inputs); !allowed) return ReportError(allowed.error());
    return kExitOk;
}

int WriteOutput(const std::vector<std::string>& inputs, const std::string& output, ByteView bytes) {
    if (auto written = WriteFileAtomic(output, bytes, OutputOptions(inputs)); !written) return ReportError(written.error());
    return kExitOk;
}

int ReportError(const Error& error, std::optional<int> status) {
    // An explicit status wins; otherwise only OutputIsInput is a usage error and every other error
    // is kExitFailed.
    return Report(status.value_or(error.code == ErrorCode::OutputIsInput ? kExitUsage : kExitFailed), error.message);
}

void PrintJson(const Json& report) { std::cout << TerminalJson(JsonText(report)) << '\n'; }

int UsageError(std::string_view usage, std::string_view message) {
    // The message is optional; the usage line is always printed and the exit is always kExitUsage.
    if (!message.empty()) Report(kExitUsage, message);
    std::cerr << "usage: " << usage << '\n';
    return kExitUsage;
}

bool RegisterCommand(Command command) {
    Registry().push_back(std::move(command));
    return true;
}

const std::vector<Command>& Commands() { return Registry(); }

// A message may name a stranger's text (a module's name, a mod's entry): its controls are
// escaped, its own line breaks kept.
void Warn(std::string_view message) { std::cerr << "zelmor: warning: " << TerminalLines(message) << '\n'; }

int Report(int status, std::string_view message) {
    // Returns the given status unchanged, so callers can write `return Report(...)`.
    std::cerr << "zelmor: " << TerminalLines(message) << '\n';
    return status;
}

}  // namespace zelmor::cli

// argv + 1 skips the program name, so running with no arguments passes an empty vector.
int main(int argc, char** argv) { return zelmor::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc)); }

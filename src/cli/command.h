#pragma once
// The command line's subcommands register themselves here, one file per group
// (cmd_image.cpp, cmd_font.cpp, cmd_picture.cpp ...), so groups never edit each other.
// Each declares its options; CLI11 reads the words (command_line.cpp) before it runs.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/file_io.h"
#include "common/json.h"
#include "edit/image_document.h"
#include "image/image_reader.h"
#include "image/module_table.h"

namespace zelmor::cli {

// Exit statuses of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a refused input or target (not an image, too large, not a regular file), any failure
inline constexpr int kExitUsage = 2;   // bad arguments: an unknown option, a missing or malformed value, -o naming an input

// A command's words as CLI11 read them: the positional words in order (after "--" every
// word is one), and the declared options in the order given, each at most once.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // "--name" -> value ("" for flags)
    [[nodiscard]] bool Has(std::string_view name) const;
    const std::string* Get(std::string_view name) const;
};

using CommandFunction = std::function<int(const ParsedArgs& args)>;

// "zelmor NAME ...", or within a group "zelmor GROUP NAME ...". An unknown option, an
// option given twice or one without its value is refused with the command's usage line
// (kExitUsage) before `run` is called.
struct Command {
    std::string name;                           // the word that names it ("info", "font", "show" ...)
    std::string usage;                          // one or more lines; "zelmor --help" lists the first level's
    std::vector<std::string_view> valued = {};  // the options that take a value ("-o", "--size" ...)
    std::vector<std::string_view> flags = {};   // the options that stand alone ("--json" ...)
    CommandFunction run = {};
    // A group ("font", "picture", "mod"): its commands, named by the word after the group's
    // name; what is said when that word is missing (nothing: the usage alone), and, followed
    // by the word, when it names none of them.
    std::vector<Command> commands = {};
    std::string missingMessage = {};
    std::string unknownMessage = {};
};

// Registers a command at static-initialisation time; returns true so it can seed a static.
[[nodiscard]] bool RegisterCommand(Command command);
const std::vector<Command>& Commands();

// Runs the command line's words (those after "zelmor"): --help and --version, a command's
// --help, or the command CLI11 finds in them; returns the exit status.
int RunCommandLine(const std::vector<std::string>& words);

// Extra keys of `zelmor info --json` ("font", "pictureModule" ...), registered by the
// groups that own them. `json` returns the key's value; `text` returns lines for the
// plain report (may be empty).
// What a section reads: the image, its walk, and the font locator's map search made while
// the image was read.
struct InfoImage {
    ByteView bytes;
    const ModuleTable& table;
    std::int64_t mapSearch = -1;
};
struct InfoSection {
    std::string key;
    std::function<Json(const InfoImage& image)> json;
    std::function<std::string(const InfoImage& image)> text;
};
[[nodiscard]] bool RegisterInfoSection(InfoSection section);
const std::vector<InfoSection>& InfoSections();

// Loads an image for a subcommand; on failure prints the reason and sets `status`
// (kExitFailed).
std::optional<FirmwareImage> LoadImageOrReport(const std::string& path, int& status);

// An image as a subcommand edits it: the file's bytes and its walked module chain.
struct WalkedImage {
    FirmwareImage image;
    ModuleTable table;
};

// The one way a command opens an image it reads: LoadImageOrReport's checks and messages,
// the image read in one pass with the walk's CRCs (ReadAndWalkImage); `alsoRead` sees each
// piece as it arrives.
std::optional<WalkedImage> LoadWalkedImageOrReport(const std::string& path, int& status, const PieceReader& alsoRead = {});

// kExitOk when `output` may be written; otherwise prints why and returns kExitUsage when
// it is one of `inputs` (by any name or link), kExitFailed when it exists and is not a
// regular file. Subcommands ask before any work so nothing is done for a refused call.
[[nodiscard]] int CheckOutput(const std::vector<std::string>& inputs, const std::string& output);

// An image opened for an edit.
std::optional<ImageDocument> LoadImageForEditOrReport(const std::string& path, int& status);

// The verified save of an edited image to `output` (ImageDocument::Save); `inputs` are the
// files the output must not replace (the image and every imported file). Prints what is
// damaged when `allowDamaged` lets a damaged image through, and every failure. Returns the
// exit status.
[[nodiscard]] int SaveEditedImage(const std::vector<std::string>& inputs, const std::string& output, ImageDocument& edited,
                    bool allowDamaged = false);

// The flag of every writing command that lets a damaged image be edited and saved.
inline constexpr std::string_view kAllowDamagedFlag = "--allow-damaged";

// Before a writing command edits the opened image: kExitOk when it is not damaged, or
// when `allowDamaged` (the checked edit then has to leave it no worse, and the save warns);
// otherwise prints what is damaged and returns kExitFailed, before any work is done for
// an edit whose save would be refused.
[[nodiscard]] int CheckDamageAllowed(const ImageDocument& edited, bool allowDamaged);

// The write options of an output of a subcommand: its inputs, which the writer refuses to replace.
WriteOptions OutputOptions(const std::vector<std::string>& inputs);

// Writes `bytes` to `output` through the one writer; prints failures and returns the exit status.
[[nodiscard]] int WriteOutput(const std::vector<std::string>& inputs, const std::string& output, ByteView bytes);

// The one reporter: every message of the command line goes through these two.
// Prints "zelmor: <message>" to stderr and returns `status`.
int Report(int status, std::string_view message);
// Prints "zelmor: warning: <message>" for something the run goes on after.
void Warn(std::string_view message);

// Prints an error of the core and returns its exit status: `status` when given, else the
// one its code gives: kExitUsage for an output that names an input, kExitFailed otherwise.
int ReportError(const Error& error, std::optional<int> status = std::nullopt);

// Prints a JSON report on stdout, on one line, with nothing a terminal acts on written raw
// (TerminalJson): every JSON the command line prints goes through here.
void PrintJson(const Json& report);

// Prints "zelmor: <message>" (when there is one) and the usage line; returns kExitUsage.
int UsageError(std::string_view usage, std::string_view message = {});

}  // namespace zelmor::cli

#define ZELMOR_REGISTER_INFO_SECTION(key, json, text) \
    static const bool ZELMOR_CLI_CONCAT(registered_info_, __LINE__) = \
        ::zelmor::cli::RegisterInfoSection(::zelmor::cli::InfoSection{key, json, text})

#define ZELMOR_CLI_CONCAT2(a, b) a##b
#define ZELMOR_CLI_CONCAT(a, b) ZELMOR_CLI_CONCAT2(a, b)
// Usage: ZELMOR_REGISTER_COMMAND({.name = "info", .usage = "zelmor info IMAGE [--json]",
//                                 .flags = {"--json"}, .run = RunInfo});
#define ZELMOR_REGISTER_COMMAND(...) \
    static const bool ZELMOR_CLI_CONCAT(registered_command_, __LINE__) = \
        ::zelmor::cli::RegisterCommand(::zelmor::cli::Command __VA_ARGS__)

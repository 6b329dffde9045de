#pragma once
// The command line's subcommands register themselves here, one file per group
// (cmd_image.cpp, cmd_font.cpp, cmd_picture.cpp ...), so groups never edit each other.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "edit/image_state.h"
#include "image/module_table.h"

namespace zelmor::cli {

// Exit statuses of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // the operation failed
inline constexpr int kExitUsage = 2;      // bad arguments, or the file is not a firmware image

using CommandFunction = std::function<int(const std::vector<std::string>& args)>;

struct Command {
    std::string name;     // first word after "zelmor" ("info", "font", "picture" ...)
    std::string usage;    // one or more lines for "zelmor --help"
    CommandFunction run;  // receives the words after the name
};

// Registers a command at static-initialisation time; returns true so it can seed a static.
bool RegisterCommand(Command command);
const std::vector<Command>& Commands();

// Extra keys of `zelmor info --json` ("font", "pictureModule" ...), registered by the
// groups that own them. `json` returns the key's value; `text` returns lines for the
// plain report (may be empty).
struct InfoSection {
    std::string key;
    std::function<std::string(ByteView image, const ModuleTable& table)> json;
    std::function<std::string(ByteView image, const ModuleTable& table)> text;
};
bool RegisterInfoSection(InfoSection section);
const std::vector<InfoSection>& InfoSections();

// Loads an image for a subcommand; on failure prints the reason and sets `status`
// (kExitUsage for a file that is not a firmware image, kExitFailed otherwise).
std::optional<FirmwareImage> LoadImageOrReport(const std::string& path, int& status);

// An image as a subcommand edits it: the file's bytes and its walked module chain.
struct WalkedImage {
    FirmwareImage image;
    ModuleTable table;
};

// LoadImageOrReport, then the walk of the image's module chain.
std::optional<WalkedImage> LoadWalkedImageOrReport(const std::string& path, int& status);

// An image opened for an edit: its bytes and the state walked from them (RewalkImage).
struct EditedImage {
    FirmwareImage image;
    ImageState state;
};
std::optional<EditedImage> LoadImageForEditOrReport(const std::string& path, int& status);

// The verified save of an edited image to `output` (SaveImageChecked), unless it names
// `input`; prints what is damaged when `allowDamaged` lets a damaged image through, and
// every failure. Returns the exit status.
int SaveEditedImage(const std::string& input, const std::string& output, EditedImage& edited, bool allowDamaged = false);

// True, after printing the usage error, when `output` names `input` by the same name or
// as the same file; subcommands ask before any work so nothing is done for a refused call.
[[nodiscard]] bool OutputNamesInput(const std::string& input, const std::string& output);

// Writes `bytes` to `output` unless it names `input`; prints failures.
int WriteOutput(const std::string& input, const std::string& output, ByteView bytes);

// Prints "zelmor: <message>" to stderr and returns `status`.
int Report(int status, std::string_view message);

// Small argument helpers shared by the subcommands.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // "--name" -> value ("" for flags)
    bool Has(std::string_view name) const;
    const std::string* Get(std::string_view name) const;
};

// Splits args into positional words and options. `valued` lists the options that
// take a value ("-o", "--size" ...); every other word starting with "-" is a flag.
// Returns false (with a message on stderr) for an option without its value.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued, ParsedArgs& out);

}  // namespace zelmor::cli

#define ZELMOR_REGISTER_INFO_SECTION(key, json, text) \
    static const bool ZELMOR_CLI_CONCAT(registered_info_, __LINE__) = \
        ::zelmor::cli::RegisterInfoSection(::zelmor::cli::InfoSection{key, json, text})

#define ZELMOR_CLI_CONCAT2(a, b) a##b
#define ZELMOR_CLI_CONCAT(a, b) ZELMOR_CLI_CONCAT2(a, b)
// Usage: ZELMOR_REGISTER_COMMAND("info", "zelmor info IMAGE [--json]", RunInfo);
#define ZELMOR_REGISTER_COMMAND(name, usage, function) \
    static const bool ZELMOR_CLI_CONCAT(registered_command_, __LINE__) = \
        ::zelmor::cli::RegisterCommand(::zelmor::cli::Command{name, usage, function})

// The command line as CLI11 reads it: one CLI::App with a subcommand for every registered
// command and, under a group ("font", "picture", "mod"), one for each of the group's
// commands. CLI11 chooses the command and splits its words into positional words and the
// options it declares. What CLI11 refuses becomes the command line's own message and
// kExitUsage, whatever CLI11's own exit code: a first word that names no command, a group's
// next word that names none of its commands, an unknown option (ExtrasError), an option
// without its value (ArgumentMismatch), any other malformed call (ParseError); and, read
// from what CLI11 parsed, an option given twice.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

#include "cli/command.h"
#include "zelmor_version.h"

namespace zelmor::cli {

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

namespace {

// A command as CLI11 holds it.
struct CommandApp {
    const Command* command = nullptr;
    CLI::App* app = nullptr;
    CLI::Option* words = nullptr;                                    // the positional words
    std::vector<std::pair<std::string_view, CLI::Option*>> options;  // the declared options
    std::vector<CommandApp> members;                                 // a group's commands
};

// What CLI11 refused while it read the words.
struct Refusal {
    enum class Kind { None, Extras, MissingValue, Other } kind = Kind::None;
    std::string text;  // CLI11's own words, for Other
};

// A word CLI11 reads as a negative number rather than an option ("-5", "-4x"): none of our
// positional words is one, so before "--" it is an option we do not know.
bool NumberLike(const std::string& word) { return word.size() >= 2 && word[0] == '-' && word[1] >= '0' && word[1] <= '9'; }

// CLI11 hands the words after "--" back to the command above once a command's positional
// option holds as many words as it expects; ours always expects more, so they stay the
// command's. A "++" still ends a command's words, as CLI11 means it.
constexpr int kWordsExpected = CLI::detail::expected_max_vector_size;

CommandApp AddCommand(CLI::App& parent, const Command& command) {
    CommandApp added{&command, parent.add_subcommand(command.name), nullptr, {}, {}};
    for (const Command& member : command.commands) added.members.push_back(AddCommand(*added.app, member));
    if (!command.commands.empty()) return added;
    CLI::App* app = added.app;
    // Positional words are checked as they are met, so a refused one stays among the extras
    // in its place; CLI11 has counted "--" among them once it has passed it.
    added.words = app->add_option("words")
                      ->expected(kWordsExpected, kWordsExpected)
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                      ->check(CLI::Validator(
                          [app](std::string& word) {
                              const std::vector<std::string> passed = app->remaining();
                              const bool afterMark = std::find(passed.begin(), passed.end(), "--") != passed.end();
                              return NumberLike(word) && !afterMark ? "unknown option " + word : std::string();
                          },
                          "WORD"));
    for (const std::string_view name : command.valued)
        added.options.emplace_back(
            name, app->add_option(std::string(name))->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    for (const std::string_view name : command.flags)
        added.options.emplace_back(name, app->add_flag(std::string(name))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    return added;
}

const CommandApp* Chosen(const std::vector<CommandApp>& commands, const CLI::App& parent) {
    const std::vector<CLI::App*> chosen = parent.get_subcommands();
    if (chosen.empty()) return nullptr;
    for (const CommandApp& command : commands)
        if (command.app == chosen.front()) return &command;
    return nullptr;
}

// The first word CLI11 left over: in the command's own words, else in those of the line
// above it, which gets what follows a "++" (for CLI11 the end of a command's words). A
// "--" it passed is listed among them too.
std::string FirstLeftOver(const CLI::App* app) {
    for (; app != nullptr; app = app->get_parent())
        for (const std::string& word : app->remaining())
            if (word != "--") return word;
    return {};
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

// The options of a command in the order given; false after the usage error for one given twice.
[[nodiscard]] bool ReadOptions(const CommandApp& command, ParsedArgs& out) {
    for (const CLI::Option* option : command.app->parse_order()) {
        const auto at = std::find_if(command.options.begin(), command.options.end(), [&](const auto& d) { return d.second == option; });
        if (at == command.options.end() || out.Has(at->first)) continue;
        if (option->count() > 1) {
            UsageError(command.command->usage, "option " + std::string(at->first) + " given twice");
            return false;
        }
        const auto& valued = command.command->valued;
        const bool takesValue = std::find(valued.begin(), valued.end(), at->first) != valued.end();
        out.options.emplace_back(std::string(at->first), takesValue ? option->results().front() : std::string());
    }
    return true;
}

// Runs the command CLI11 chose at `words[depth]`, or tells why the words name none or what
// CLI11 refused in them.
int RunChosen(const CommandApp& command, const std::vector<std::string>& words, std::size_t depth, const Refusal& refusal) {
    const Command& c = *command.command;
    if (!c.commands.empty()) {
        // A group: the word after its name decides, as the first word does for the line.
        const CommandApp* member = Chosen(command.members, *command.app);
        if (member && depth + 1 < words.size() && member->command->name == words[depth + 1])
            return RunChosen(*member, words, depth + 1, refusal);
        if (depth + 1 >= words.size()) return UsageError(c.usage, c.missingMessage);
        return UsageError(c.usage, c.unknownMessage + words[depth + 1]);
    }
    switch (refusal.kind) {
        case Refusal::Kind::None: break;
        // A valued option takes the next word whatever it looks like, so only one that ends
        // the words lacks its value.
        case Refusal::Kind::MissingValue: return UsageError(c.usage, "option " + words.back() + " needs a value");
        case Refusal::Kind::Extras: return UsageError(c.usage, "unknown option " + FirstLeftOver(command.app));
        case Refusal::Kind::Other: return UsageError(c.usage, refusal.text);
    }
    ParsedArgs parsed;
    if (!ReadOptions(command, parsed)) return kExitUsage;
    parsed.positional = command.words->results();
    return c.run(parsed);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& words) {
    if (words.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string& first = words.front();
    if (first == "--help" || first == "-h") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("zelmor %s\n", kVersion);
        return kExitOk;
    }
    // "zelmor COMMAND ... --help" answers with the command's usage, whatever else is given
    // (even where an option would take it as its value).
    const auto named = std::find_if(Commands().begin(), Commands().end(), [&](const Command& c) { return c.name == first; });
    if (named != Commands().end()) {
        for (auto word = words.begin() + 1; word != words.end() && *word != "--"; ++word) {
            if (*word == "--help" || *word == "-h") {
                std::printf("usage: %s\n", named->usage.c_str());
                return kExitOk;
            }
        }
    }

    CLI::App app;
    app.set_help_flag();
    app.allow_extras(false);
    app.validate_positionals();
    // One command, and within a group one of its commands: once chosen, a word that names
    // another is the chosen command's word.
    app.require_subcommand(0, 1);
    std::vector<CommandApp> commands;
    for (const Command& command : Commands()) commands.push_back(AddCommand(app, command));

    Refusal refusal;
    std::vector<std::string> reversed(words.rbegin(), words.rend());  // CLI11's vector form takes the words last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        refusal.kind = Refusal::Kind::MissingValue;
    } catch (const CLI::ExtrasError&) {
        refusal.kind = Refusal::Kind::Extras;
    } catch (const CLI::ParseError& error) {
        refusal = {Refusal::Kind::Other, error.what()};
    }
    // The first word decides: a command, or an unknown word however the rest reads.
    const CommandApp* command = Chosen(commands, app);
    if (!command || command->command->name != first) {
        Report(kExitUsage, first[0] == '-' ? "unknown option " + first : "unknown command: " + first);
        PrintUsage(stderr);
        return kExitUsage;
    }
    return RunChosen(*command, words, 0, refusal);
}

}  // namespace zelmor::cli

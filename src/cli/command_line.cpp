// The subcommands' options, parsed by CLI11 behind the small ParseArgs interface so each
// subcommand declares only its option names and keeps its own usage line and messages:
// CLI11 refuses what is not declared (ExtrasError), a valued option without its value
// (ArgumentMismatch) and any other malformed call (ParseError); each becomes the command
// line's own message, its usage line and kExitUsage.
#include <CLI/CLI.hpp>

#include <algorithm>

#include "cli/command.h"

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

// A word CLI11 reads as a negative number rather than an option ("-5", "-4x"): none of our
// positional words is one, so before "--" it is an option we do not know.
bool NumberLike(const std::string& word) { return word.size() >= 2 && word[0] == '-' && word[1] >= '0' && word[1] <= '9'; }

}  // namespace

bool ParseArgs(const std::vector<std::string>& args, const OptionSpec& spec, ParsedArgs& out) {
    CLI::App app;
    app.set_help_flag();  // "--help" is answered before a subcommand runs
    app.allow_extras(false);
    // Positional words are checked as they are met, so a refused one stays among the extras
    // in its place; CLI11 has counted "--" among them once it has passed it.
    app.validate_positionals();
    std::vector<std::string> positional;
    app.add_option("words", positional)
        ->check(CLI::Validator(
            [&app](std::string& word) {
                const std::vector<std::string> passed = app.remaining();
                const bool afterMark = std::find(passed.begin(), passed.end(), "--") != passed.end();
                return NumberLike(word) && !afterMark ? "unknown option " + word : std::string();
            },
            "WORD"));
    std::vector<std::pair<std::string_view, CLI::Option*>> declared;
    for (const std::string_view name : spec.valued)
        declared.emplace_back(name, app.add_option(std::string(name))->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    for (const std::string_view name : spec.flags)
        declared.emplace_back(name, app.add_flag(std::string(name))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11's vector form takes the words last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        // A valued option takes the next word whatever it looks like, so only one that ends
        // the words lacks its value.
        UsageError(spec.usage, "option " + args.back() + " needs a value");
        return false;
    } catch (const CLI::ExtrasError&) {
        // What CLI11 did not take, in the order given; the "--" it passed is listed too.
        const std::vector<std::string> extras = app.remaining();
        const auto unknown = std::find_if(extras.begin(), extras.end(), [](const std::string& word) { return word != "--"; });
        UsageError(spec.usage, "unknown option " + (unknown == extras.end() ? std::string() : *unknown));
        return false;
    } catch (const CLI::ParseError& error) {
        UsageError(spec.usage, error.what());
        return false;
    }
    // Options in the order they were given, each at most once.
    for (const CLI::Option* option : app.parse_order()) {
        const auto at = std::find_if(declared.begin(), declared.end(), [&](const auto& d) { return d.second == option; });
        if (at == declared.end() || out.Has(at->first)) continue;
        if (option->count() > 1) {
            UsageError(spec.usage, "option " + std::string(at->first) + " given twice");
            return false;
        }
        const bool valued = std::find(spec.valued.begin(), spec.valued.end(), at->first) != spec.valued.end();
        out.options.emplace_back(std::string(at->first), valued ? option->results().front() : std::string());
    }
    out.positional = std::move(positional);
    return true;
}

}  // namespace zelmor::cli

// The subcommands' options, parsed by CLI11 behind the small ParseArgs interface so each
// subcommand declares only its option names and keeps its own usage line and messages.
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

bool ParseArgs(const std::vector<std::string>& args, const OptionSpec& spec, ParsedArgs& out) {
    CLI::App app;
    app.set_help_flag();
    // Unknown options are collected and reported below in the command line's own words.
    app.allow_extras();
    std::vector<std::string> positional;
    app.add_option("words", positional);
    std::vector<std::pair<std::string_view, CLI::Option*>> declared;
    for (const std::string_view name : spec.valued)
        declared.emplace_back(name, app.add_option(std::string(name))->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    for (const std::string_view name : spec.flags)
        declared.emplace_back(name, app.add_flag(std::string(name))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the words last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        // Only a valued option that ends the words lacks its value.
        UsageError(spec.usage, "option " + args.back() + " needs a value");
        return false;
    } catch (const CLI::ParseError& error) {
        UsageError(spec.usage, error.what());
        return false;
    }
    // Unknown options: what CLI11 did not take (it also lists the "--" it took), and words
    // such as "-5" that it takes for numbers; the first of them as given.
    const std::vector<std::string> left = app.remaining();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") break;
        // The word after a valued option is its value, whatever it looks like.
        if (std::find(spec.valued.begin(), spec.valued.end(), word) != spec.valued.end()) {
            ++i;
            continue;
        }
        const bool numberLike = word.size() >= 2 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
        if (numberLike || std::find(left.begin(), left.end(), word) != left.end()) {
            UsageError(spec.usage, "unknown option " + word);
            return false;
        }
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

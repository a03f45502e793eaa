/*
 * Splits a sub-command's arguments in one pass from left to right into positionals, valued options
 * and switches, checking each option against the allowed list as it appears. The count of
 * positionals is checked after the pass, so a bad option is reported first.
 */
#include "cliargs.h"

// Returns nothing for an absent option but an empty string for "--name=", which lets callers tell
// the two apart; switches are not found here.
std::optional<std::string> CliArguments::Value(const std::string& name) const
{
    const auto found = values.find(name);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

bool ParseCliArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                       std::size_t minPositional, std::size_t maxPositional, CliArguments& out, std::string* error)
{
    out = CliArguments();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Single-dash arguments such as "-" or "-x" are positionals, as is everything after a lone
        // "--".
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // In "--max-size=10" the '=' is at index 10, so 8 characters from index 2 give "max-size".
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec* option = nullptr;
        for (const OptionSpec& candidate : options) {
            if (name == candidate.name)
                option = &candidate;
        }
        if (!option) {
            *error = "unknown option '--" + name + "'";
            return false;
        }
        if (out.Has(name)) {
            *error = "option '--" + name + "' given twice";
            return false;
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                *error = "option '--" + name + "' takes no value";
                return false;
            }
            out.switches[name] = true;
            continue;
        }
        if (equals != std::string::npos) {
            out.values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // Takes the next argument as it stands, even one that starts with "--", and skips it
            // in the loop.
            out.values[name] = args[++i];
        } else {
            *error = "option '--" + name + "' needs a value";
            return false;
        }
    }
    if (out.positional.size() < minPositional) {
        *error = "missing arguments";
        return false;
    }
    // Index maxPositional is the first surplus argument: with a limit of 1, the second one is
    // named.
    if (out.positional.size() > maxPositional) {
        *error = "unexpected argument '" + out.positional[maxPositional] + "'";
        return false;
    }
    return true;
}

#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The arguments of one sub-command: its positional arguments and its options, each option given
// as "--name VALUE", "--name=VALUE" or, for a switch, "--name". A lone "--" ends the options.
struct CliArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // options that take a value
    std::map<std::string, bool> switches;       // options without one

    bool Has(const std::string& name) const { return values.count(name) > 0 || switches.count(name) > 0; }
    std::optional<std::string> Value(const std::string& name) const;
};

struct OptionSpec {
    const char* name;  // without the leading "--"
    bool takesValue;
};

// Parses args (the sub-command's own arguments) against the allowed options. Returns false with
// a one-line reason in *error for an unknown option, a missing value, a value given to a switch,
// an option given twice, or a positional count outside [minPositional, maxPositional].
[[nodiscard]] bool ParseCliArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                                     std::size_t minPositional, std::size_t maxPositional, CliArguments& out,
                                     std::string* error);

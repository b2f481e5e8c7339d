// Command-line options of both programs: one table per program, `--name value` and `--name=value`.
#pragma once

#include <string>
#include <vector>

// Version of the show, printed by --version of both programs.
extern const char* const ShowVersion;

// One row of a program's option table. valueName is null for a flag (a flag takes no value).
struct OptionSpec {
    const char* name;       // "--loop"
    const char* shortName;  // "-h", or null
    const char* valueName;  // "MS" for an option with a value, null for a flag
    const char* help;       // one line for the usage text
};

// What the command line said about one row: every value given, in order (a flag given twice has
// two empty values). Empty when the option was not given.
struct OptionSeen {
    std::vector<std::string> values;
};

// The option both programs take for viewers who need fewer flashes (SetFlashReduction).
constexpr OptionSpec ReduceFlashingOption = {
    "--reduce-flashing", nullptr, nullptr,
    "damp the pulse of the glow and the beat (fewer flashes: at most 3 in any second)"};

// The usage text: the program's synopsis lines, then one line per row of the table.
std::string OptionUsage(const char* synopsis, const OptionSpec* table, int count);

// Reads argv against the table into seen (one entry per row). On a mistake (an unknown option,
// a missing value, a value given to a flag, a word that is not an option) writes
// "<program>: <what is wrong>" and the usage to stderr and returns false; the caller exits 2.
bool ParseOptions(int argc, char** argv, const char* program, const char* usage, const OptionSpec* table,
                  int count, std::vector<OptionSeen>* seen);

// Whole number in [minimum, maximum] written in decimal with nothing around it.
bool ParseWholeNumber(const std::string& text, long minimum, long maximum, long* value);

// ParseOptions, then the two options every program answers by itself: --help prints the usage and
// --version the version, at rows helpRow and versionRow of the table. True when the program goes
// on; false when it is done, with *exitStatus 0 (answered) or 2 (a mistake, said on stderr).
bool ReadCommandLine(int argc, char** argv, const char* program, const std::string& usage,
                     const OptionSpec* table, int count, int helpRow, int versionRow,
                     std::vector<OptionSeen>* seen, int* exitStatus);

// Command-line options of both programs.
#include "app/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const ShowVersion = "1.1";

std::string OptionUsage(const char* synopsis, const OptionSpec* table, int count) {
    std::string text = synopsis;
    text += "\noptions:\n";
    for (int i = 0; i < count; ++i) {
        std::string left = "  ";
        if (table[i].shortName) left += std::string(table[i].shortName) + ", ";
        left += table[i].name;
        if (table[i].valueName) left += std::string(" ") + table[i].valueName;
        // Lines up the help texts: "  --size WxH" has 12 characters and gets 12 spaces, while a
        // left part of 24 or more gets two spaces so the words stay apart.
        if (left.size() < 24)
            left.resize(24, ' ');
        else
            left += "  ";
        text += left + table[i].help + "\n";
    }
    return text;
}

static int FindOption(const std::string& name, const OptionSpec* table, int count) {
    for (int i = 0; i < count; ++i) {
        if (name == table[i].name || (table[i].shortName && name == table[i].shortName)) return i;
    }
    return -1;
}

static bool Refuse(const char* program, const char* usage, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n%s", program, what.c_str(), usage);
    return false;
}

bool ParseOptions(int argc, char** argv, const char* program, const char* usage, const OptionSpec* table,
                  int count, std::vector<OptionSeen>* seen) {
    // Every row gets an entry up front, so callers can index seen by row without asking whether
    // the option was given.
    seen->assign(static_cast<size_t>(count), OptionSeen());
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-')
            return Refuse(program, usage, "unexpected argument \"" + arg + "\"");
        std::string name = arg;
        bool inlineValue = false;
        std::string value;
        size_t equals = arg.find('=');
        // Long names alone are split, at the first '=': "--start=500" gives "--start" and "500",
        // while "-h=1" is looked up whole.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        int row = FindOption(name, table, count);
        if (row < 0) return Refuse(program, usage, "unknown option " + name);
        const OptionSpec& spec = table[row];
        if (!spec.valueName) {
            // The test is on inlineValue and not on the text, so "--loop=" is refused as well.
            if (inlineValue) return Refuse(program, usage, std::string(spec.name) + " takes no value");
        } else if (!inlineValue) {
            // The next word is the value, unless there is none or it is another option.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
                return Refuse(program, usage,
                              std::string(spec.name) + " needs a value (" + spec.valueName + ")");
            // Steps past the value so that the loop does not read it as an option. A single dash
            // does not prevent this: "--start -5" passes "-5" on, and the range check in
            // ParseWholeNumber refuses it.
            value = argv[++i];
        }
        (*seen)[static_cast<size_t>(row)].values.push_back(value);
    }
    return true;
}

bool ParseWholeNumber(const std::string& text, long minimum, long maximum, long* value) {
    // strtol would skip leading spaces and accept a plus sign, so the first character is checked
    // beforehand.
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Text left over ("12ms"), a lone "-" and a number too large for long all end here, with
    // *value untouched.
    if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
    *value = v;
    return true;
}

bool ReadCommandLine(int argc, char** argv, const char* program, const std::string& usage,
                     const OptionSpec* table, int count, int helpRow, int versionRow,
                     std::vector<OptionSeen>* seen, int* exitStatus) {
    // Mistakes come first: "--help --bogus" exits with 2 and not 0. With both --help and
    // --version, the help wins.
    if (!ParseOptions(argc, argv, program, usage.c_str(), table, count, seen)) {
        *exitStatus = 2;
        return false;
    }
    if (!(*seen)[helpRow].values.empty()) {
        std::fputs(usage.c_str(), stdout);
        *exitStatus = 0;
        return false;
    }
    if (!(*seen)[versionRow].values.empty()) {
        std::printf("%s %s\n", program, ShowVersion);
        *exitStatus = 0;
        return false;
    }
    return true;
}

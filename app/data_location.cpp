// Where the show's data/ folder is.
#include "app/data_location.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "scenes/show_data.h"
#include "system/files.h"

// The working directory the program started in, when it had to leave it; empty otherwise.
static std::string StartDirectory;
// What the last FindShowData that failed wrote on stderr.
static std::string DataError;

// Writes "program: text" on stderr and keeps it for ShowDataError.
static void SayDataError(const char* program, const std::string& text) {
    DataError = std::string(program) + ": " + text;
    std::fprintf(stderr, "%s\n", DataError.c_str());
}

// An empty directory stands for the working directory itself. The error_code overload turns a path
// that cannot be examined into false instead of an exception.
static bool HasDataFolder(const std::string& directory) {
    std::error_code error;
    return std::filesystem::is_directory(directory.empty() ? "data" : directory + "/data", error);
}

// A path as the system writes it (on Windows with backslashes, as the working directory comes).
static std::string Shown(const std::string& path) {
    return std::filesystem::path(path).make_preferred().string();
}

// The show's files that directory's data/ lacks, as named inside data/ ("music/track.mp3").
static std::vector<std::string> MissingShowFiles(const std::string& directory) {
    std::vector<std::string> missing;
    for (const char* file : ShowDataFiles()) {
        std::error_code error;
        const std::string path = directory.empty() ? file : directory + "/" + file;
        const std::string name = file;
        if (!std::filesystem::is_regular_file(path, error))
            missing.push_back(name.compare(0, 5, "data/") == 0 ? name.substr(5) : name);
    }
    return missing;
}

// "DIR/data lacks music/track.mp3, textures/ball.png and 24 more of the show's 26 files".
static std::string LacksLine(const std::string& directory, const std::vector<std::string>& missing) {
    const size_t named = missing.size() <= 4 ? missing.size() : 3;
    std::string line = Shown(directory + "/data") + " lacks ";
    for (size_t i = 0; i < named; ++i) {
        if (i > 0) line += i + 1 == missing.size() ? " and " : ", ";
        line += Shown(missing[i]);
    }
    if (named < missing.size()) line += " and " + std::to_string(missing.size() - named) + " more";
    return line + " of the show's " + std::to_string(ShowDataFiles().size()) + " files";
}

// Works on the text alone, without touching the disk: "/opt/show/demo" gives "/opt/show", "/demo"
// gives "/" and a bare "demo" gives ".".
static std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string ExecutableDirectory(const char* argv0) {
    const std::string path = SystemExecutablePath(argv0);
    return path.empty() ? path : ParentOf(path);
}

bool FindShowData(const char* program, const char* argv0) {
    std::error_code noDirectory;
    const std::filesystem::path cwd = std::filesystem::current_path(noDirectory);
    std::string here = noDirectory ? "." : cwd.string();
    // A data/ in the working directory is the show's only when it holds all of it: another
    // program's data/, or an empty one, leaves the program's own in charge.
    std::string incompleteFolder;
    std::vector<std::string> incompleteMissing;
    if (HasDataFolder("")) {
        incompleteMissing = MissingShowFiles("");
        if (incompleteMissing.empty()) return true;
        incompleteFolder = here;
    }
    std::string beside = ExecutableDirectory(argv0);
    // The installed show keeps its data beside the programs' folder: /usr/bin/zuv reads
    // /usr/share/zuv/data.
    const std::string parent = beside.empty() ? std::string() : ParentOf(beside);
    std::string candidates[3] = {beside, parent, parent.empty() ? parent : parent + "/share/zuv"};
    for (const std::string& directory : candidates) {
        if (directory.empty() || !HasDataFolder(directory)) continue;
        std::vector<std::string> missing = MissingShowFiles(directory);
        if (!missing.empty()) {
            if (incompleteFolder.empty()) {
                incompleteFolder = directory;
                incompleteMissing = missing;
            }
            continue;
        }
        if (!incompleteFolder.empty())
            std::fprintf(stderr, "%s: %s; using %s\n", program,
                         LacksLine(incompleteFolder, incompleteMissing).c_str(),
                         Shown(directory + "/data").c_str());
        std::error_code error;
        std::filesystem::current_path(directory, error);
        if (error) {
            SayDataError(program, "cannot change into " + Shown(directory) +
                                      ", which holds data/: " + error.message());
            return false;
        }
        StartDirectory = here;
        return true;
    }
    if (!incompleteFolder.empty())
        SayDataError(program,
                     "cannot find the show's data: " + LacksLine(incompleteFolder, incompleteMissing));
    else if (beside.empty())
        SayDataError(program, "cannot find the show's data: no data/ folder in " + Shown(here) +
                                  " (the working directory), and the program's own folder is unknown");
    else
        SayDataError(program, "cannot find the show's data: no data/ folder in " + Shown(here) +
                                  " (the working directory), " + Shown(candidates[0]) +
                                  " (next to the program), " + Shown(candidates[1]) + " (its parent) or " +
                                  Shown(candidates[2]) + " (where it is installed)");
    return false;
}

const std::string& ShowDataError() { return DataError; }

std::string UserPath(const std::string& path) {
    // A path from the root ("/x"; on Windows also "C:\x" and "Z:/x") is taken as it is.
    const std::filesystem::path given(path);
    if (StartDirectory.empty() || path.empty() || given.is_absolute() || given.has_root_directory())
        return path;
    return StartDirectory + "/" + path;
}

// Where the show's data/ folder is.
#include "app/data_location.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "system/files.h"

// The working directory the program started in, when it had to leave it; empty otherwise.
static std::string StartDirectory;

static bool HasDataFolder(const std::string& directory) {
    std::error_code error;
    return std::filesystem::is_directory(directory.empty() ? "data" : directory + "/data", error);
}

static std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string ExecutableDirectory(const char* argv0) {
    const std::string path = PlatformExecutablePath(argv0);
    return path.empty() ? path : ParentOf(path);
}

bool FindShowData(const char* program, const char* argv0) {
    if (HasDataFolder("")) return true;
    std::error_code noDirectory;
    const std::filesystem::path cwd = std::filesystem::current_path(noDirectory);
    std::string here = noDirectory ? "." : cwd.string();
    std::string beside = ExecutableDirectory(argv0);
    // The installed show keeps its data beside the programs' folder: /usr/bin/zuv reads
    // /usr/share/zuv/data.
    const std::string parent = beside.empty() ? std::string() : ParentOf(beside);
    std::string candidates[3] = {beside, parent, parent.empty() ? parent : parent + "/share/zuv"};
    for (const std::string& directory : candidates) {
        if (directory.empty() || !HasDataFolder(directory)) continue;
        std::error_code error;
        std::filesystem::current_path(directory, error);
        if (error) {
            std::fprintf(stderr, "%s: cannot change into %s, which holds data/: %s\n", program,
                         directory.c_str(), error.message().c_str());
            return false;
        }
        StartDirectory = here;
        return true;
    }
    if (beside.empty())
        std::fprintf(stderr,
                     "%s: cannot find the show's data: no data/ folder in %s (the working "
                     "directory), and the program's own folder is unknown\n",
                     program, here.c_str());
    else
        std::fprintf(stderr,
                     "%s: cannot find the show's data: no data/ folder in %s (the working "
                     "directory), %s (next to the program), %s (its parent) or %s (where it is "
                     "installed)\n",
                     program, here.c_str(), candidates[0].c_str(), candidates[1].c_str(),
                     candidates[2].c_str());
    return false;
}

std::string UserPath(const std::string& path) {
    // A path from the root ("/x"; on Windows also "C:\x" and "Z:/x") is taken as it is.
    const std::filesystem::path given(path);
    if (StartDirectory.empty() || path.empty() || given.is_absolute() || given.has_root_directory()) return path;
    return StartDirectory + "/" + path;
}

// Where the show's data/ folder is.
#include "app/data_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The working directory the program started in, when it had to leave it; empty otherwise.
static std::string StartDirectory;

static bool HasDataFolder(const std::string& directory) {
    struct stat info;
    std::string path = directory.empty() ? "data" : directory + "/data";
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string ExecutableDirectory(const char* argv0) {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        buffer[length] = '\0';
        return ParentOf(buffer);
    }
    // Without /proc: argv[0] names the program's file when it holds a slash.
    if (argv0 && std::strchr(argv0, '/')) {
        char* resolved = realpath(argv0, nullptr);
        if (resolved) {
            std::string directory = ParentOf(resolved);
            free(resolved);
            return directory;
        }
    }
    return std::string();
}

bool FindShowData(const char* program, const char* argv0) {
    if (HasDataFolder("")) return true;
    char cwd[PATH_MAX];
    std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    std::string beside = ExecutableDirectory(argv0);
    std::string candidates[2] = {beside, beside.empty() ? std::string() : ParentOf(beside)};
    for (const std::string& directory : candidates) {
        if (directory.empty() || !HasDataFolder(directory)) continue;
        if (chdir(directory.c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot change into %s, which holds data/: %s\n", program,
                         directory.c_str(), std::strerror(errno));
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
                     "directory), %s (next to the program) or %s (its parent)\n",
                     program, here.c_str(), candidates[0].c_str(), candidates[1].c_str());
    return false;
}

std::string UserPath(const std::string& path) {
    if (StartDirectory.empty() || path.empty() || path[0] == '/') return path;
    return StartDirectory + "/" + path;
}

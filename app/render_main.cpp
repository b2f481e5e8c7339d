// demo-render: renders instants of the show to PNG files, without a window or sound.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/png_writer.h"
#include "platform/platform.h"
#include "common/demo_types.h"
#include "runtime/music.h"  // MusicTrackPath

static const char* Usage =
    "usage: demo-render --at MS[,MS...] --out DIR [--fps N]\n"
    "       demo-render --video FILE [--fps N]\n"
    "\n"
    "Renders the show at the given instants (milliseconds of music time) to DIR/frame_<MS>.png,\n"
    "800x600, without a window or sound. Each frame is the state of a playthrough stepped from 0\n"
    "at N frames per second (default 60).\n"
    "With --video, renders the whole show at N frames per second (default 30) and encodes it with\n"
    "the track into FILE (H.264 and AAC through ffmpeg, which must be installed).\n"
    "Run from the directory that holds data/.\n";

// Runs ffmpeg with its standard input fed from a pipe; returns the write end, or -1.
static int StartEncoder(const std::string& videoPath, int fps, pid_t* child) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::string rate = std::to_string(fps);
    std::string size = std::to_string(DesignWidth) + "x" + std::to_string(DesignHeight);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size,
                                     "-r", rate, "-i", "pipe:0"};
    struct stat info;
    bool haveTrack = stat(MusicTrackPath, &info) == 0;
    if (haveTrack) {
        args.insert(args.end(), {"-i", MusicTrackPath, "-map", "0:v", "-map", "1:a", "-c:a", "aac",
                                 "-b:a", "192k", "-shortest"});
    }
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt",
                             "yuv420p", "-movflags", "+faststart", videoPath});
    *child = fork();
    if (*child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (*child == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        std::fprintf(stderr, "demo-render: cannot run ffmpeg: %s\n", std::strerror(errno));
        _exit(127);
    }
    close(fds[0]);
    return fds[1];
}

static bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The whole show, frame after frame as a playthrough draws it, into ffmpeg.
static int RenderVideo(const std::string& videoPath, int fps) {
    signal(SIGPIPE, SIG_IGN);
    pid_t child = 0;
    int pipeFd = StartEncoder(videoPath, fps, &child);
    if (pipeFd < 0) {
        std::fprintf(stderr, "demo-render: cannot start ffmpeg: %s\n", std::strerror(errno));
        return 1;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(DesignWidth) * DesignHeight * 4);
    std::vector<unsigned char> rgb(static_cast<size_t>(DesignWidth) * DesignHeight * 3);
    RestartPlaythrough();
    bool ok = true;
    long long frames = 0;
    for (long long step = 0;; ++step) {
        if (!RenderNextShowFrame(static_cast<int>(step * 1000 / fps))) break;  // the frame that ends the show is not shown
        if (!PlatformReadCanvas(rgba.data(), DesignWidth, DesignHeight)) {
            ok = false;
            break;
        }
        for (size_t i = 0, n = static_cast<size_t>(DesignWidth) * DesignHeight; i < n; ++i) {
            rgb[i * 3 + 0] = rgba[i * 4 + 0];
            rgb[i * 3 + 1] = rgba[i * 4 + 1];
            rgb[i * 3 + 2] = rgba[i * 4 + 2];
        }
        if (!WriteAll(pipeFd, rgb.data(), rgb.size())) {
            ok = false;
            break;
        }
        ++frames;
        if (frames % (fps * 10) == 0) std::fprintf(stderr, "demo-render: %lld s rendered\n", frames / fps);
    }
    close(pipeFd);
    int status = 0;
    waitpid(child, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "demo-render: encoding %s failed\n", videoPath.c_str());
        return 1;
    }
    std::printf("%s (%lld frames at %d fps)\n", videoPath.c_str(), frames, fps);
    return 0;
}

static bool ParseInt(const char* text, long minimum, long maximum, long* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
    *value = v;
    return true;
}

static bool ParseTimes(const char* list, std::vector<int>* times) {
    std::string all(list);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string item = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long value = 0;
        if (!ParseInt(item.c_str(), 0, 3600L * 1000L, &value)) return false;
        times->push_back(static_cast<int>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !times->empty();
}

int main(int argc, char** argv) {
    std::vector<int> times;
    std::string outDir;
    std::string videoPath;
    long fps = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "demo-render: %s needs a value\n%s", arg, Usage);
            return 2;
        }
        const char* value = argv[++i];
        if (std::strcmp(arg, "--at") == 0) {
            if (!ParseTimes(value, &times)) {
                std::fprintf(stderr, "demo-render: --at wants whole milliseconds from 0 to 3600000, "
                                     "separated by commas, not \"%s\"\n", value);
                return 2;
            }
        } else if (std::strcmp(arg, "--video") == 0) {
            videoPath = value;
        } else if (std::strcmp(arg, "--out") == 0) {
            outDir = value;
        } else if (std::strcmp(arg, "--fps") == 0) {
            if (!ParseInt(value, 1, 1000, &fps)) {
                std::fprintf(stderr, "demo-render: --fps wants a whole number from 1 to 1000, not \"%s\"\n", value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "demo-render: unknown option %s\n%s", arg, Usage);
            return 2;
        }
    }
    if (!videoPath.empty()) {
        if (!times.empty() || !outDir.empty()) {
            std::fprintf(stderr, "demo-render: --video does not go with --at or --out\n%s", Usage);
            return 2;
        }
        if (!OpenHeadlessShow()) {
            std::fprintf(stderr, "demo-render: cannot open an offscreen OpenGL canvas: %s\n", PlatformLastError());
            return 1;
        }
        int status = RenderVideo(videoPath, fps > 0 ? static_cast<int>(fps) : 30);
        PlatformDestroyWindow();
        return status;
    }
    if (fps == 0) fps = 60;
    if (times.empty() || outDir.empty()) {
        std::fprintf(stderr, "demo-render: --at and --out are required\n%s", Usage);
        return 2;
    }
    struct stat info;
    if (stat(outDir.c_str(), &info) != 0) {
        if (mkdir(outDir.c_str(), 0777) != 0) {
            std::fprintf(stderr, "demo-render: cannot create %s: %s\n", outDir.c_str(), std::strerror(errno));
            return 1;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "demo-render: %s is not a directory\n", outDir.c_str());
        return 1;
    }

    if (!OpenHeadlessShow()) {
        std::fprintf(stderr, "demo-render: cannot open an offscreen OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(DesignWidth) * DesignHeight * 4);
    for (int ms : times) {
        RenderShowAt(ms, static_cast<int>(fps));
        if (!PlatformReadCanvas(rgba.data(), DesignWidth, DesignHeight)) {
            std::fprintf(stderr, "demo-render: cannot read the canvas\n");
            return 1;
        }
        std::string path = outDir + "/frame_" + std::to_string(ms) + ".png";
        if (!WriteRgbPng(path.c_str(), rgba.data(), DesignWidth, DesignHeight)) {
            std::fprintf(stderr, "demo-render: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    PlatformDestroyWindow();
    return 0;
}

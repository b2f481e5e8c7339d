// demo-render's progress line and summary figures.
#include "app/render_progress.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/playthrough.h"
#include "common/demo_types.h"
#include "system/process.h"

using Clock = std::chrono::steady_clock;

// Carries one render's figures from call to call: StartProgress fills it, ShowProgress measures
// from renderStart and moves lastLine with each line it writes, and EndProgressLine closes what
// ShowProgress left open. It has no lock, so these calls belong on one thread, and StartProgress
// must come first or the elapsed time counts from the clock's epoch.
struct ProgressState {
    Clock::time_point renderStart;
    Clock::time_point lastLine;
    bool onTerminal = false;
    bool lineOpen = false;  // a self-updating line is on the terminal
};

static ProgressState Progress;

static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double SecondsRendering() { return SecondsSince(Progress.renderStart); }

std::string Duration(double seconds) {
    if (seconds < 0) seconds = 0;
    // Adding 0.5 before the cut rounds to the nearest second: 59.6 becomes 60 and prints as
    // "1:00".
    long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string ByteSize(long long bytes) {
    char text[32];
    if (bytes >= 1000LL * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    else if (bytes >= 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%lld bytes", bytes);
    return text;
}

long long FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long long>(size);
}

void StartProgress() {
    // Both times start equal, so the first line waits a full interval unless the render is done
    // sooner.
    Progress.renderStart = Progress.lastLine = Clock::now();
    Progress.onTerminal = SystemErrorIsTerminal();
    Progress.lineOpen = false;
}

// The plain line's interval: five seconds, or what ZUV_PROGRESS_INTERVAL says (demo-render --jobs
// asks its parts for a line a second, to show one line for the whole).
static double PlainInterval() {
    const char* text = std::getenv("ZUV_PROGRESS_INTERVAL");
    const double seconds = text ? std::atof(text) : 0;
    // Text that is no number reads as 0, falls below 0.1 and so gives the five seconds, as an
    // unset variable does.
    return seconds >= 0.1 && seconds <= 3600 ? seconds : 5.0;
}

void ShowProgress(int showMs, long long done, long long total) {
    double interval = Progress.onTerminal ? 0.25 : PlainInterval();
    // The last frame gets past the interval check, so the progress ends on 100%.
    if (done < total && SecondsSince(Progress.lastLine) < interval) return;
    Progress.lastLine = Clock::now();
    double elapsed = SecondsSince(Progress.renderStart);
    double fps = elapsed > 0 ? done / elapsed : 0;
    // 300 of 1200 frames in 10 s make 30 fps; the other 900 then need 30 s, shown as "0:30".
    double left = fps > 0 ? (total - done) / fps : 0;
    int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
    char line[160];
    std::snprintf(line, sizeof line, "%5.1f s of %.1f s  %3d%%  %5.1f fps  %s left", showMs / 1000.0,
                  ShowEndMs / 1000.0, percent, fps, Duration(left).c_str());
    if (Progress.onTerminal) {
        // Going back to the line's start and erasing it keeps a shorter text from leaving the tail
        // of a longer one.
        std::fprintf(stderr, "\r\033[K%s", line);
        Progress.lineOpen = true;
    } else {
        std::fprintf(stderr, "demo-render: %s  %lld/%lld frames\n", line, done, total);
    }
}

void EndProgressLine() {
    // A second call writes nothing, since lineOpen is cleared below.
    if (Progress.lineOpen) std::fputc('\n', stderr);
    Progress.lineOpen = false;
}

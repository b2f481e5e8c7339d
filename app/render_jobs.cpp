// Parts rendered side by side on this machine, each by a demo-render of its own: one process keeps
// about six cores busy, and several fill in each other's quiet moments (start-up, the playthrough
// to the first frame, the encoder's tail).
#include "app/render_jobs.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/data_location.h"
#include "app/playthrough.h"
#include "app/render_progress.h"
#include "common/demo_types.h"
#include "runtime/music.h"
#include "system/files.h"
#include "system/process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Counts the first try as well, so a part is started again at most twice.
constexpr int TriesPerPart = 3;

// Also handed to CheckPartSet and JoinPartSet, so that an interruption can be noticed during their
// work too.
bool Stopping() { return SystemInterruptionRequested() != SystemNotInterrupted; }

// One part on its way through the queues of RunJobs. It is copied between waiting and running and
// keeps its number of tries; process is set only while it runs and has to be released once it has
// ended.
struct RunningPart {
    int part = 0;
    int tries = 0;
    SystemProcess* process = nullptr;
    std::string log;
    long long done = 0;              // frames, from its last progress line
    Clock::time_point lastProgress;  // when done last changed
};

// The frames a part's log says it has done ("... 120/450 frames" in its last progress line).
long long FramesDone(const std::string& log, long long known) {
    std::ifstream in(log, std::ios::binary);
    if (!in) return known;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Only the last 4096 bytes are read, so that polling a long log stays cheap.
    in.seekg(size > 4096 ? size - 4096 : 0);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newline is part of the search, so a progress line still being written is passed over for
    // the complete one before it.
    const size_t at = text.rfind(" frames\n");
    if (at == std::string::npos) return known;
    const size_t slash = text.rfind('/', at);
    // In "... 120/450 frames" the number between this space and the slash is 120.
    const size_t space = slash == std::string::npos ? std::string::npos : text.rfind(' ', slash);
    if (space == std::string::npos) return known;
    const long long done = std::atoll(text.substr(space + 1, slash - space - 1).c_str());
    // The count never goes down within a try, so an odd log line cannot look like new progress
    // unless it shows a higher number.
    return done > known ? done : known;
}

// Size, frame rate and time range are passed on in full, so that each child works on the same set
// as this process. Only the number after --part differs between the children.
std::vector<std::string> PartCommand(const std::string& program, const RenderPlan& plan, const PartSet& set,
                                     int part) {
    std::vector<std::string> command = {program,
                                        "--video",
                                        set.video,
                                        "--parts",
                                        std::to_string(set.parts),
                                        "--part",
                                        std::to_string(part),
                                        "--size",
                                        std::to_string(set.width) + "x" + std::to_string(set.height),
                                        "--fps",
                                        std::to_string(plan.fps),
                                        "--from",
                                        std::to_string(plan.fromMs),
                                        "--to",
                                        std::to_string(plan.toMs)};
    if (plan.lossless) command.push_back("--lossless");
    if (plan.noSound) command.push_back("--no-sound");
    if (plan.reduceFlashing) command.push_back("--reduce-flashing");
    return command;
}

bool StartPart(const std::string& program, const RenderPlan& plan, const PartSet& set, RunningPart* run,
               std::string* error) {
    const fs::path logs = fs::path(set.folder) / "logs";
    std::error_code ignored;
    fs::create_directories(logs, ignored);
    run->log =
        (logs / ("part-" + std::to_string(run->part) + "-of-" + std::to_string(set.parts) + ".log")).string();
    const std::string out = run->log + ".out";
    // The log of an earlier try must go first, or FramesDone could read its old count as progress
    // of the new one.
    fs::remove(run->log, ignored);
    fs::remove(out, ignored);
    SystemProcessOptions options;
    options.errorPath = run->log;
    options.outputPath = out;
    options.environmentDefaults = {"ZUV_PROGRESS_INTERVAL=1"};
    run->process = SystemStartProcess(PartCommand(program, plan, set, run->part), options, error);
    run->done = 0;
    // The stall time runs from the start, so the time before the first progress line counts
    // towards it.
    run->lastProgress = Clock::now();
    // A start that fails counts as a try too.
    ++run->tries;
    return run->process != nullptr;
}

// The last lines of a part's log, for the message of a part that failed.
std::string LogTail(const std::string& log) {
    // Progress lines, which hold both " frames" and a slash, are skipped, so the one line returned
    // is the last other thing the part wrote. It is empty when the log cannot be read.
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find(" frames") == std::string::npos || line.find("/") == std::string::npos) last = line;
    return last;
}

}  // namespace

// Locks the set, finds the parts to redo, then polls their processes from this one thread until
// both queues are empty or an interruption comes, and joins only when no part has failed. The set
// is taken by value because its number of parts may be changed here.
int RunJobs(const RenderPlan& plan, const char* argv0, PartSet set) {
    if (!plan.noSound && set.track.empty()) {
        std::fprintf(stderr,
                     "demo-render: the show's track %s is not there; --no-sound makes the video without it\n",
                     fs::absolute(Music.playback.trackPath).c_str());
        return 1;
    }
    const long long frames = set.stretch.end - set.stretch.first;
    // A plan already in a set keeps that set's number of parts. Otherwise 4 jobs give 8 parts, or
    // 5 when there are only 5 frames.
    if (!plan.inSet) {
        // More parts than jobs: the scenes differ in cost, and a finished job takes the next part.
        long long parts = static_cast<long long>(plan.jobs) * 2;
        if (parts > frames) parts = frames;
        set.parts = static_cast<int>(parts);
    }
    std::string holder;
    // The lock comes before the check, so that two runs do not both pick the same parts to redo.
    // The holder text names the other run when the set is busy and gives the reason when locking
    // fails.
    switch (LockPartSet(set, ".run.lock",
                        "demo-render --jobs, process " + std::to_string(SystemOwnProcessId()), &holder)) {
    case RunLockTaken:
        break;
    case RunLockBusy:
        std::fprintf(stderr, "demo-render: %s is already being rendered (%s)\n", set.video.c_str(),
                     holder.c_str());
        return 1;
    case RunLockFailed:
        std::fprintf(stderr, "demo-render: cannot lock %s: %s\n", set.folder.c_str(), holder.c_str());
        return 1;
    }
    PartsChecked checked;
    std::string error;
    if (!CheckPartSet(set, Stopping, &checked, &error, false)) {
        std::fprintf(stderr, "demo-render: cannot check the parts: %s\n", error.c_str());
        // An interrupted check ends up here as well, and then the exit status tells of the
        // interruption instead of a plain failure.
        return Stopping() ? SystemInterruptionExitStatus(SystemInterruptionRequested()) : 1;
    }
    const std::string program = SystemExecutablePath(argv0);
    if (program.empty()) {
        std::fprintf(stderr, "demo-render: cannot tell where this program is, to run its parts\n");
        return 1;
    }
    std::vector<RunningPart> waiting;
    // Both count only the frames of parts to redo, not those of parts already done.
    long long total = 0, finished = 0;
    for (int k : checked.redo) {
        RunningPart part;
        part.part = k;
        waiting.push_back(part);
        const FrameSpan span = PartSpan(set, k);
        total += span.end - span.first;
    }
    if (!waiting.empty())
        std::fprintf(stderr, "demo-render: rendering %zu of %d parts, %d at a time (logs in %s/logs)\n",
                     waiting.size(), set.parts, plan.jobs, set.folder.c_str());
    std::vector<RunningPart> running;
    int failed = 0;
    StartProgress();
    while ((!waiting.empty() || !running.empty()) && !Stopping()) {
        while (!waiting.empty() && static_cast<int>(running.size()) < plan.jobs) {
            RunningPart part = waiting.front();
            waiting.erase(waiting.begin());
            // A part that cannot be started is not put back in the queue; it counts as failed at
            // once and the next one is tried.
            if (!StartPart(program, plan, set, &part, &error)) {
                EndProgressLine();
                std::fprintf(stderr, "demo-render: cannot start part %d: %s\n", part.part, error.c_str());
                ++failed;
                continue;
            }
            running.push_back(part);
        }
        // Sets the pace of the polling, about four rounds a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        long long doing = 0;
        for (size_t i = 0; i < running.size();) {
            RunningPart& part = running[i];
            const long long done = FramesDone(part.log, part.done);
            if (done != part.done) {
                part.done = done;
                part.lastProgress = Clock::now();
            }
            SystemExitStatus status{SystemExitCode, 0};
            bool ended = SystemWaitProcess(part.process, 0, &status);
            bool stalled = false;
            // A part is stalled when its frame count has stood still for too long, even if its
            // process is alive. It is then stopped and handled like one that ended, whatever its
            // exit status.
            if (!ended &&
                std::chrono::duration<double>(Clock::now() - part.lastProgress).count() > plan.stallSeconds) {
                SystemStopProcess(part.process, true);
                SystemWaitProcess(part.process, 60, &status);
                ended = stalled = true;
            }
            if (!ended) {
                doing += part.done;
                ++i;
                continue;
            }
            SystemReleaseProcess(part.process);
            // The copy that may go back to waiting must not carry the released process.
            part.process = nullptr;
            std::error_code ignored;
            fs::remove(part.log + ".out", ignored);
            // When an interruption is under way, a part that ended badly is neither reported,
            // retried nor counted as failed; the branch after the loop deals with the run as a
            // whole.
            if (!stalled && SystemExitSucceeded(status)) {
                const FrameSpan span = PartSpan(set, part.part);
                finished += span.end - span.first;
            } else if (!Stopping()) {
                EndProgressLine();
                std::fprintf(stderr, "demo-render: part %d %s (try %d of %d; log %s)%s%s\n", part.part,
                             stalled ? ("showed no progress for " + std::to_string(plan.stallSeconds) +
                                        " s and was stopped")
                                           .c_str()
                                     : ("failed: " + SystemDescribeExit(status)).c_str(),
                             part.tries, TriesPerPart, part.log.c_str(), stalled ? "" : ": ",
                             stalled ? "" : LogTail(part.log).c_str());
                // With three tries, the first and second failure send the part to the back of the
                // queue and the third counts it as failed. Its log is quoted before this, since
                // the next start deletes it.
                if (part.tries < TriesPerPart)
                    waiting.push_back(part);
                else
                    ++failed;
            }
            // The next part moves into slot i, so i stays as it is. The reference part must not be
            // used after this.
            running.erase(running.begin() + static_cast<long>(i));
        }
        const long long done = finished + doing;
        // While parts are still finishing their files, a line showing all frames done is held
        // back. The position is scaled to the whole stretch: with 600 frames from step 0 at 60 fps
        // and 300 to redo, 150 done gives step 300, or 5000 ms.
        if (total > 0 && (done < total || running.empty()))
            ShowProgress(StepTimeMs(set.stretch.first + (frames * done) / (total > 0 ? total : 1), set.fps),
                         done, total);
    }
    if (Stopping()) {
        // Each part asked to stop drops its unfinished file; what was done stays for the next run.
        for (RunningPart& part : running) SystemStopProcess(part.process, false);
        // All parts have been asked to stop before the first wait, so they wind down side by side.
        // One that does not end in time is stopped by force, and each process is released.
        for (RunningPart& part : running) {
            SystemExitStatus status{SystemExitCode, 0};
            if (!SystemWaitProcess(part.process, 20, &status)) {
                SystemStopProcess(part.process, true);
                SystemWaitProcess(part.process, 20, &status);
            }
            SystemReleaseProcess(part.process);
        }
        EndProgressLine();
        std::fprintf(stderr, "demo-render: interrupted (%s); %s not written, the parts done are kept in %s\n",
                     SystemInterruptionName(SystemInterruptionRequested()), set.video.c_str(),
                     set.folder.c_str());
        return SystemInterruptionExitStatus(SystemInterruptionRequested());
    }
    EndProgressLine();
    // Without every part there is nothing to join. The finished parts are not removed here, so the
    // next run's check can find them.
    if (failed > 0) {
        std::fprintf(stderr,
                     "demo-render: %d part(s) failed %d times; %s not written (run the same command again)\n",
                     failed, TriesPerPart, set.video.c_str());
        return 1;
    }
    const double seconds = SecondsRendering();
    // With nothing to redo, total is 0 and the run goes straight to joining.
    if (total > 0)
        std::fprintf(stderr, "demo-render: %lld frames in %d parts, %d at a time, in %s\n", total,
                     static_cast<int>(checked.redo.size()), plan.jobs, Duration(seconds).c_str());
    // An empty track path stands for a video without sound.
    return JoinPartSet(set, plan.noSound ? "" : fs::absolute(Music.playback.trackPath).string(), Stopping);
}

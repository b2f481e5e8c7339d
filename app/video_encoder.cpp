// Video output through an encoder process: a ring of frame buffers between the caller (which fills
// them) and a writer thread (which feeds them to the encoder's standard input).
#include "app/video_encoder.h"

#include "platform/threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

extern char** environ;

namespace {

constexpr int RingSize = 3;
constexpr size_t PipeBytes = 1 << 20;  // fewer wake-ups per frame than the default 64 KB

enum WriterFailure { FailureNone, FailureEncoderGone, FailureStalled, FailureWrite };

// Written by the caller's thread only.
VideoEncoderSettings Settings;
std::string OutputPath;
pid_t Encoder = -1;
int PipeFd = -1;
bool Opened = false;
size_t FrameBytes = 0;
std::string Error;
std::thread Writer;

// The conversion to Y'CbCr 4:2:0 on the way to the pipe: made by the caller when the encoder
// opens, freed after the writer has ended. A conversion context keeps state between the lines it
// filters, so each thread that converts has its own.
enum ConverterUser { WriterConverts, CallerConverts };
SwsContext* Converters[2] = {nullptr, nullptr};

// Shared with the writer thread, under Lock. The caller fills Ring[(First + Queued) % RingSize]
// and raises Queued. Each queued frame is converted (when it needs it) and then written in order;
// the writer does that work, and the caller does it too when it would otherwise wait (TakeJob).
// Whoever writes Ring[First] advances First and lowers Queued.
enum SlotState { SlotFree, SlotFilled, SlotConverting, SlotReady };
std::mutex Lock;
std::condition_variable Changed;
std::vector<unsigned char> Ring[RingSize];
std::vector<unsigned char> Converted[RingSize];  // each frame as Y'CbCr, when it is converted
SlotState State[RingSize] = {};
bool HeadBusy = false;          // a thread is writing Ring[First]
int WriterConverting = -1;      // the slot the writer is converting, or -1
bool WriterSidelined = false;   // the writer gets too little of a core: it takes no more work
clockid_t WriterClock = 0;      // the writer's CPU time (caller only)
bool WriterClockKnown = false;
int First = 0;
int Queued = 0;
bool Closing = false;                 // caller: no more frames
bool Aborting = false;                // caller: stop now
WriterFailure Failure = FailureNone;  // writer: why it stopped early
int FailureErrno = 0;
long long Written = 0;  // writer: frames taken in full

double NowSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Feeds one frame to the pipe. The pipe is non-blocking: the writer waits on poll in short slices so
// that a stalled encoder or an abort is seen.
WriterFailure WriteFrame(const unsigned char* data, size_t size, int* error) {
    double lastProgress = NowSeconds();
    while (size > 0) {
        {
            std::lock_guard<std::mutex> hold(Lock);
            if (Aborting) return FailureNone;
        }
        pollfd p = {PipeFd, POLLOUT, 0};
        int ready = poll(&p, 1, 200);
        if (ready < 0 && errno != EINTR) {
            *error = errno;
            return FailureWrite;
        }
        if (ready > 0) {
            ssize_t n = write(PipeFd, data, size);
            if (n > 0) {
                data += n;
                size -= static_cast<size_t>(n);
                lastProgress = NowSeconds();
                continue;
            }
            if (n < 0 && errno == EPIPE) return FailureEncoderGone;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                *error = errno;
                return FailureWrite;
            }
            if ((p.revents & (POLLERR | POLLHUP)) != 0) return FailureEncoderGone;
        }
        if (NowSeconds() - lastProgress > Settings.stallSeconds) return FailureStalled;
    }
    return FailureNone;
}

// RGBA full range to planar Y'CbCr 4:2:0, BT.709 studio range, with the filter ffmpeg itself
// uses for the conversion (bicubic), so the pictures are the ones it would have made.
SwsContext* MakeConverter(int width, int height) {
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (context == nullptr) return nullptr;
    sws_setColorspaceDetails(context, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709),
                             0, 0, 1 << 16, 1 << 16);
    return context;
}

void ReleaseConverter() {
    for (SwsContext*& context : Converters) {
        sws_freeContext(context);
        context = nullptr;
    }
    for (std::vector<unsigned char>& buffer : Converted) buffer = {};
}

void ConvertSlot(int slot, ConverterUser user) {
    const int width = Settings.width, height = Settings.height;
    unsigned char* yuv = Converted[slot].data();
    unsigned char* planes[3] = {yuv, yuv + size_t(width) * height, yuv + size_t(width) * height * 5 / 4};
    const int strides[3] = {width, width / 2, width / 2};
    const unsigned char* source[1] = {Ring[slot].data()};
    const int sourceStride[1] = {width * 4};
    sws_scale(Converters[user], source, sourceStride, 0, height, planes, strides);
}

struct Job {
    enum Kind { None, Convert, Write } kind = None;
    int slot = -1;
};

// Under Lock: takes the next piece of work, the write of the first frame when it is ready and
// nobody writes it yet, otherwise the conversion of the oldest frame that waits for one.
Job TakeJob(ConverterUser user) {
    if (Queued == 0 || Failure != FailureNone || Aborting) return {};
    if (user == WriterConverts && WriterSidelined) return {};
    if (State[First] == SlotReady && !HeadBusy) {
        HeadBusy = true;
        return {Job::Write, First};
    }
    for (int k = 0; k < Queued; ++k) {
        const int slot = (First + k) % RingSize;
        if (State[slot] == SlotFilled) {
            State[slot] = SlotConverting;
            if (user == WriterConverts) WriterConverting = slot;
            return {Job::Convert, slot};
        }
    }
    return {};
}

// Does a job taken under hold with the lock released, and records its outcome under it again.
void RunJob(const Job& job, ConverterUser user, std::unique_lock<std::mutex>& hold) {
    hold.unlock();
    WriterFailure failure = FailureNone;
    int error = 0;
    if (job.kind == Job::Convert) {
        ConvertSlot(job.slot, user);
    } else {
        const bool converted = Converters[WriterConverts] != nullptr;
        failure = WriteFrame(converted ? Converted[job.slot].data() : Ring[job.slot].data(),
                             converted ? Converted[job.slot].size() : FrameBytes, &error);
    }
    hold.lock();
    if (job.kind == Job::Convert) {
        State[job.slot] = SlotReady;
        if (user == WriterConverts) WriterConverting = -1;
    } else {
        HeadBusy = false;
        if (failure != FailureNone) {
            if (Failure == FailureNone) {
                Failure = failure;
                FailureErrno = error;
            }
        } else if (!Aborting) {
            State[First] = SlotFree;
            First = (First + 1) % RingSize;
            --Queued;
            ++Written;
        }
    }
    Changed.notify_all();
}

void WriterMain() {
    // The conversion and the copy can wait for a core that would otherwise be idle: in the middle
    // of a frame they would hold up a rasteriser thread, and with it the whole pass. When the ring
    // is full the caller does this work itself (HelpUntil).
    PlatformIdleThreadPriority();
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
        Job job;
        Changed.wait(hold, [&job] {
            job = TakeJob(WriterConverts);
            return job.kind != Job::None || Aborting || Failure != FailureNone || (Closing && Queued == 0);
        });
        if (job.kind == Job::None) return;  // aborted, failed, or closing with nothing left
        RunJob(job, WriterConverts, hold);
    }
}

double WriterCpuSeconds() {
    timespec used = {};
    if (!WriterClockKnown || clock_gettime(WriterClock, &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) + used.tv_nsec * 1e-9;
}

// Under hold: the caller does the writer's work until there is room for a frame (or, when
// closing, until every frame is written), and waits only while the writer holds the one job left.
// A writer that converts a frame this thread waits for but gets less than a quarter of a core
// meanwhile (a machine busy with other work leaves an idle-priority thread next to nothing) is
// given no more work: from then on this thread does all of it.
void HelpUntil(std::unique_lock<std::mutex>& hold, bool (*done)()) {
    while (!done() && Failure == FailureNone && !Aborting) {
        Job job = TakeJob(CallerConverts);
        if (job.kind != Job::None) {
            RunJob(job, CallerConverts, hold);
        } else if (WriterConverting < 0 || WriterSidelined) {
            Changed.wait(hold);
        } else {
            const double since = NowSeconds(), used = WriterCpuSeconds();
            if (Changed.wait_for(hold, std::chrono::milliseconds(50)) == std::cv_status::timeout &&
                WriterConverting >= 0 && WriterCpuSeconds() - used < 0.25 * (NowSeconds() - since))
                WriterSidelined = true;
        }
    }
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::vector<std::string> FfmpegCommand(const std::string& path, const VideoEncoderSettings& s) {
    std::vector<std::string> args = {"ffmpeg",    "-hide_banner",
                                     "-loglevel", "error",
                                     "-nostdin",  "-y",
                                     "-f",        "rawvideo",
                                     "-pix_fmt",  s.pipeYuv420 ? "yuv420p" : "rgba",
                                     "-s",        std::to_string(s.width) + "x" + std::to_string(s.height),
                                     "-r",        std::to_string(s.fps),
                                     "-i",        "pipe:0"};
    // The soundtrack is cut to the frames' span, so that segments' soundtracks add up to the whole's.
    if (!s.audioPath.empty()) {
        args.insert(args.end(), {"-ss", Seconds(s.audioStart)});
        if (s.audioLength > 0) args.insert(args.end(), {"-t", Seconds(s.audioLength)});
        args.insert(args.end(), {"-i", s.audioPath});
    } else {
        if (s.audioLength > 0) args.insert(args.end(), {"-t", Seconds(s.audioLength)});
        args.insert(args.end(), {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo"});
    }
    args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-shortest"});
    if (s.lossless) {
        args.insert(args.end(),
                    {"-c:v", "ffv1", "-level", "3", "-g", "1", "-pix_fmt", "bgr0", "-c:a", "flac"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", s.preset, "-crf", std::to_string(s.crf)});
        if (s.threads > 0) args.insert(args.end(), {"-threads", std::to_string(s.threads)});
        // The frames come converted to BT.709 studio range (the writer thread), and the file says
        // so. Left unsaid, players guess, and they guess differently for standard and high
        // definition: untagged 1920x1080 is taken for BT.709 by most of them.
        args.insert(args.end(), {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                                 "-color_trc", "bt709", "-color_range", "tv"});
        if (s.audioCopy && !s.audioPath.empty())
            args.insert(args.end(), {"-c:a", "copy"});
        else
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
        if (VideoPathHasExtension(path, ".mp4") || VideoPathHasExtension(path, ".mov") ||
            VideoPathHasExtension(path, ".m4v"))
            args.insert(args.end(), {"-movflags", "+faststart"});
    }
    args.push_back(path);
    return args;
}

// This process's environment for the encoder, with its allocator told to keep large blocks in
// its heap. The encoder allocates and frees frame-sized blocks all the time; by default each one
// is a mapping of its own, faulted in afresh page by page (capture_bench: the encoder's CPU time
// about a tenth lower). Tunables the user set are left as they are.
std::vector<std::string> EncoderEnvironment() {
    std::vector<std::string> environment;
    bool tunablesSet = false;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        environment.emplace_back(*e);
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0) tunablesSet = true;
    }
    if (!tunablesSet)
        environment.emplace_back(
            "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824");
    return environment;
}

// Waits for the encoder to exit for at most seconds; false if it is still running.
bool WaitEncoder(double seconds, int* status) {
    const double until = NowSeconds() + seconds;
    for (;;) {
        pid_t done = waitpid(Encoder, status, WNOHANG);
        if (done == Encoder) return true;
        if (done < 0 && errno != EINTR) {  // not our child any more: nothing to wait for
            *status = 0;
            return true;
        }
        if (NowSeconds() > until) return false;
        usleep(10000);
    }
}

std::string DescribeExit(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

struct StopResult {
    int status = 0;            // the encoder's wait status
    bool exitedEarly = false;  // it exited with input still in the pipe
    bool stalled = false;      // it took nothing of what was left in the pipe for stallSeconds
    bool unfinished = false;   // it did not exit within stallSeconds after its input ended
};

// Ends the writer and the encoder, and reaps the encoder. With stop, the encoder is stopped at once
// (SIGTERM, then SIGKILL). Otherwise it takes what is left in the pipe and then sees the end of its
// input; if it stalls or does not finish in time, it is killed.
StopResult StopEverything(bool stop) {
    {
        std::unique_lock<std::mutex> hold(Lock);
        if (stop) Aborting = true;
        Closing = true;
        Changed.notify_all();
        HelpUntil(hold, [] { return Queued == 0; });
    }
    if (Writer.joinable()) Writer.join();
    StopResult result;
    bool reaped = false;
    if (!stop) {
        int left = 0;
        int lastLeft = -1;
        double lastProgress = NowSeconds();
        while (ioctl(PipeFd, FIONREAD, &left) == 0 && left > 0) {
            if (waitpid(Encoder, &result.status, WNOHANG) == Encoder) {
                result.exitedEarly = reaped = true;
                break;
            }
            if (left != lastLeft) {
                lastLeft = left;
                lastProgress = NowSeconds();
            } else if (NowSeconds() - lastProgress > Settings.stallSeconds) {
                result.stalled = stop = true;
                break;
            }
            usleep(2000);
        }
    }
    close(PipeFd);
    PipeFd = -1;
    if (!reaped && stop) {
        kill(Encoder, SIGTERM);
        if (!WaitEncoder(2.0, &result.status)) {
            kill(Encoder, SIGKILL);
            WaitEncoder(60.0, &result.status);
        }
    } else if (!reaped && !WaitEncoder(Settings.stallSeconds, &result.status)) {
        kill(Encoder, SIGKILL);
        WaitEncoder(60.0, &result.status);
        result.unfinished = true;
    }
    Encoder = -1;
    Opened = false;
    ReleaseConverter();  // the writer has ended
    return result;
}

}  // namespace

bool VideoPathHasExtension(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[text.size() - length + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

bool OpenVideoEncoder(const std::string& path, const VideoEncoderSettings& settings) {
    Error.clear();
    if (Opened) {
        Error = "an encoder is already open";
        return false;
    }
    if (settings.width < 2 || settings.height < 2 || settings.width > 16384 || settings.height > 16384 ||
        settings.width % 2 != 0 || settings.height % 2 != 0) {
        Error = "the frame size must be even, from 2x2 to 16384x16384";
        return false;
    }
    if (settings.fps < 1 || settings.fps > 1000 || settings.stallSeconds < 1 || settings.crf < 0 ||
        settings.crf > 51 || settings.threads < 0 || !(settings.audioStart >= 0) ||
        !(settings.audioLength >= 0)) {
        Error = "unusable encoder settings";
        return false;
    }
    Settings = settings;
    // H.264 through ffmpeg always gets Y'CbCr; lossless video RGBA.
    if (settings.command.empty()) Settings.pipeYuv420 = !settings.lossless;
    OutputPath = path;
    FrameBytes = static_cast<size_t>(settings.width) * settings.height * 4;
    std::vector<std::string> command =
        settings.command.empty() ? FfmpegCommand(path, Settings) : settings.command;
    if (Settings.pipeYuv420) {
        for (SwsContext*& context : Converters) context = MakeConverter(settings.width, settings.height);
        if (Converters[WriterConverts] == nullptr || Converters[CallerConverts] == nullptr) {
            ReleaseConverter();
            Error = "cannot set up the conversion of the frames to Y'CbCr";
            return false;
        }
        for (std::vector<unsigned char>& buffer : Converted)
            buffer.assign(static_cast<size_t>(settings.width) * settings.height * 3 / 2, 0);
    }

    // A write to an encoder that has gone must fail with EPIPE rather than end this process.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        Error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ReleaseConverter();
        return false;
    }
    fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(PipeBytes));  // a smaller pipe only costs wake-ups
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);  // dup2 clears close-on-exec on 0
    // Its own process group, every signal unblocked and the stop signals and SIGPIPE at their
    // defaults, whatever this program does with them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t child = -1;
    std::vector<std::string> environment = EncoderEnvironment();
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        Error = "cannot run " + command[0] + ": " + std::strerror(spawned);
        ReleaseConverter();
        return false;
    }
    if (settings.nice > 0) {
        // Best effort: an encoder left at this process's priority still works.
        errno = 0;
        int base = getpriority(PRIO_PROCESS, 0);
        if (errno != 0) base = 0;
        setpriority(PRIO_PROCESS, static_cast<id_t>(child), std::min(base + settings.nice, 19));
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    Encoder = child;
    PipeFd = fds[1];
    for (std::vector<unsigned char>& buffer : Ring) buffer.assign(FrameBytes, 0);
    First = 0;
    Queued = 0;
    for (SlotState& state : State) state = SlotFree;
    HeadBusy = false;
    WriterConverting = -1;
    WriterSidelined = false;
    Closing = false;
    Aborting = false;
    Failure = FailureNone;
    FailureErrno = 0;
    Written = 0;
    Writer = std::thread(WriterMain);
    WriterClockKnown = pthread_getcpuclockid(Writer.native_handle(), &WriterClock) == 0;
    Opened = true;
    return true;
}

unsigned char* NextVideoFrame() {
    if (!Opened) return nullptr;
    std::unique_lock<std::mutex> hold(Lock);
    // Rather than wait for the writer, which runs only on an idle core, this thread does its work.
    HelpUntil(hold, [] { return Queued < RingSize; });
    if (Failure != FailureNone || Queued >= RingSize) return nullptr;
    return Ring[(First + Queued) % RingSize].data();
}

bool SubmitVideoFrame() {
    if (!Opened) return false;
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (Failure != FailureNone || Queued >= RingSize) return false;
        State[(First + Queued) % RingSize] = Converters[WriterConverts] != nullptr ? SlotFilled : SlotReady;
        ++Queued;
    }
    Changed.notify_all();
    return true;
}

bool CloseVideoEncoder() {
    if (!Opened) {
        Error = "no encoder is open";
        return false;
    }
    WriterFailure failure;
    {
        std::lock_guard<std::mutex> hold(Lock);
        failure = Failure;
    }
    // A stalled encoder is not waited for again.
    const StopResult stopped = StopEverything(failure == FailureStalled);
    const int status = stopped.status;
    int failureErrno;
    long long written;
    int queued;
    {
        std::lock_guard<std::mutex> hold(Lock);
        failure = Failure;
        failureErrno = FailureErrno;
        written = Written;
        queued = Queued;
    }
    const std::string frames =
        std::to_string(written) + " of " + std::to_string(written + queued) + " frames";
    const std::string name = Settings.command.empty() ? "ffmpeg" : Settings.command[0];
    if (failure == FailureNone && stopped.exitedEarly) failure = FailureEncoderGone;
    if (failure == FailureNone && stopped.stalled) failure = FailureStalled;
    switch (failure) {
    case FailureEncoderGone:
        Error = name + " exited before the end of its input, " + frames + " written to it (" +
                DescribeExit(status) + ")";
        return false;
    case FailureStalled:
        Error = name + " stopped reading: it took nothing for " + std::to_string(Settings.stallSeconds) +
                " s, with " + frames + " written to it; it was stopped";
        return false;
    case FailureWrite:
        Error = "cannot write to " + name + ": " + std::strerror(failureErrno);
        return false;
    case FailureNone:
        break;
    }
    if (stopped.unfinished) {
        Error = name + " took every frame but did not finish within " +
                std::to_string(Settings.stallSeconds) + " s; it was stopped";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Error = name + " failed writing " + OutputPath + " (" + DescribeExit(status) + ")";
        return false;
    }
    return true;
}

void AbortVideoEncoder() {
    if (!Opened) return;
    StopEverything(true);
    Error = "stopped before the end";
}

const char* VideoEncoderError() { return Error.c_str(); }

namespace {

// Whether every thread of the encoder is asleep (waiting for input, once its pipe is empty).
bool EncoderAsleep() {
    const std::string tasks = "/proc/" + std::to_string(Encoder) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (directory == nullptr) return false;
    bool asleep = true;
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        char line[512] = {};
        FILE* stat = std::fopen((tasks + "/" + entry->d_name + "/stat").c_str(), "r");
        if (stat == nullptr) continue;  // the thread has ended
        const size_t n = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[n] = 0;
        // pid (name) state ...: the name may hold anything, so the state follows the last ')'.
        const char* close = std::strrchr(line, ')');
        if (close == nullptr || close[1] != ' ' || close[2] != 'S') {
            asleep = false;
            break;
        }
    }
    closedir(directory);
    return asleep;
}

}  // namespace

bool WaitVideoEncoderCaughtUp() {
    if (!Opened) return false;
    {
        std::unique_lock<std::mutex> hold(Lock);
        HelpUntil(hold, [] { return Queued == 0; });
        if (Failure != FailureNone || Queued != 0) return false;
    }
    const double since = NowSeconds();
    int asleepTwice = 0;  // a thread between two reads can look asleep for a moment
    for (;;) {
        int left = 0;
        if (ioctl(PipeFd, FIONREAD, &left) != 0) return false;
        asleepTwice = left == 0 && EncoderAsleep() ? asleepTwice + 1 : 0;
        if (asleepTwice == 2) return true;
        siginfo_t exited = {};
        if (waitid(P_PID, static_cast<id_t>(Encoder), &exited, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            exited.si_pid != 0)
            return false;  // it has exited (left for CloseVideoEncoder to reap and report)
        if (NowSeconds() - since > Settings.stallSeconds) return false;
        usleep(500);
    }
}

long long VideoFramesWritten() {
    std::lock_guard<std::mutex> hold(Lock);
    return Written;
}

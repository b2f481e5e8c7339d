// The encoder process: ffmpeg's command line, and the process behind the pipe.
#include "video/encoder_process.h"

#include "video/media_tools.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr size_t PipeBytes = 1 << 20;  // fewer wake-ups per frame than the default 64 KB

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

}  // namespace

std::vector<std::string> FfmpegCommand(const std::string& path, const VideoEncoderSettings& s) {
    std::vector<std::string> args = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-xerror",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     s.pipeYuv420 ? "yuv420p" : "rgba",
                                     "-s",
                                     std::to_string(s.width) + "x" + std::to_string(s.height),
                                     "-r",
                                     std::to_string(s.fps),
                                     "-i",
                                     "pipe:0"};
    // The soundtrack is cut to the frames' span, so that segments' soundtracks add up to the whole's.
    if (s.videoOnly) {
        args.insert(args.end(), {"-map", "0:v"});
    } else if (!s.audioPath.empty()) {
        args.insert(args.end(), {"-ss", Seconds(s.audioStart)});
        if (s.audioLength > 0) args.insert(args.end(), {"-t", Seconds(s.audioLength)});
        args.insert(args.end(), {"-i", MediaFileArgument(s.audioPath)});
    } else {
        if (s.audioLength > 0) args.insert(args.end(), {"-t", Seconds(s.audioLength)});
        args.insert(args.end(), {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo"});
    }
    if (!s.videoOnly) args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-shortest"});
    if (s.lossless) {
        args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-pix_fmt", "bgr0"});
        if (!s.videoOnly) args.insert(args.end(), {"-c:a", "flac"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", s.preset, "-crf", std::to_string(s.crf)});
        if (s.threads > 0) args.insert(args.end(), {"-threads", std::to_string(s.threads)});
        // The frames come converted to BT.709 studio range (the writer thread), and the file says
        // so. Left unsaid, players guess, and they guess differently for standard and high
        // definition: untagged 1920x1080 is taken for BT.709 by most of them.
        args.insert(args.end(), {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                                 "-color_trc", "bt709", "-color_range", "tv"});
        if (s.audioCopy && !s.audioPath.empty() && !s.videoOnly)
            args.insert(args.end(), {"-c:a", "copy"});
        else if (!s.videoOnly)
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
        // MP4 keeps tags of its own naming only when told to.
        if (VideoPathHasExtension(path, ".mp4") || VideoPathHasExtension(path, ".mov") ||
            VideoPathHasExtension(path, ".m4v"))
            args.insert(args.end(),
                        {"-movflags", s.metadata.empty() ? "+faststart" : "+faststart+use_metadata_tags"});
    }
    for (const std::string& tag : s.metadata) args.insert(args.end(), {"-metadata", tag});
    args.push_back(MediaFileArgument(path));
    return args;
}

SystemProcess* StartEncoder(const std::vector<std::string>& command, const VideoEncoderSettings& settings,
                            std::string* error) {
    SystemProcessOptions options;
    options.lowerPriorityBy = settings.nice;
    options.pipeBytes = PipeBytes;  // a smaller pipe only costs wake-ups
    options.errorPath = settings.errorPath;
    // The encoder frees and allocates frame-sized blocks all the time: kept in its heap they are not
    // faulted in afresh page by page each time. Tunables the user set are left as they are.
    options.environmentDefaults = {
        "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824"};
    SystemProcess* process = SystemStartProcess(command, options, error);
    // Linux systems have ffmpeg as a package of their own; elsewhere it comes from ffmpeg's site.
#if defined(__linux__)
    if (!process && settings.command.empty())
        *error +=
            "; install it (apt-get install ffmpeg on Debian and Ubuntu, dnf install ffmpeg on "
            "Fedora, pacman -S ffmpeg on Arch) or get one from https://ffmpeg.org/download.html";
#else
    if (!process && settings.command.empty()) *error += "; get one from https://ffmpeg.org/download.html";
#endif
    return process;
}

EncoderFeed FeedEncoder(SystemProcess* encoder, const unsigned char* data, size_t size, int stallSeconds,
                        bool (*stop)(), std::string* error) {
    double lastProgress = NowSeconds();
    while (size > 0) {
        if (stop()) return EncoderFed;
        size_t written = 0;
        switch (SystemWriteProcessInput(encoder, data, size, 200, &written, error)) {
        case SystemWriteGone:
            return EncoderGone;
        case SystemWriteFailed:
            return EncoderWriteFailed;
        case SystemWriteOk:
            break;
        }
        if (written > 0) {
            data += written;
            size -= written;
            lastProgress = NowSeconds();
        } else if (NowSeconds() - lastProgress > stallSeconds) {
            return EncoderStalled;
        }
    }
    return EncoderFed;
}

EncoderEnd EndEncoder(SystemProcess* encoder, bool stop, int stallSeconds) {
    EncoderEnd end;
    bool reaped = false;
    if (!stop) {
        size_t left = 0, lastLeft = SIZE_MAX;
        double lastProgress = NowSeconds();
        while (SystemProcessInputPending(encoder, &left) && left > 0) {
            if (SystemWaitProcess(encoder, 0, &end.status)) {
                end.exitedEarly = reaped = true;
                break;
            }
            if (left != lastLeft) {
                lastLeft = left;
                lastProgress = NowSeconds();
            } else if (NowSeconds() - lastProgress > stallSeconds) {
                end.stalled = stop = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    SystemCloseProcessInput(encoder);
    if (!reaped && stop) {
        SystemStopProcess(encoder, false);
        if (!SystemWaitProcess(encoder, 2.0, &end.status)) {
            SystemStopProcess(encoder, true);
            SystemWaitProcess(encoder, 60.0, &end.status);
        }
    } else if (!reaped && !SystemWaitProcess(encoder, stallSeconds, &end.status)) {
        SystemStopProcess(encoder, true);
        SystemWaitProcess(encoder, 60.0, &end.status);
        end.unfinished = true;
    }
    SystemReleaseProcess(encoder);
    return end;
}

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

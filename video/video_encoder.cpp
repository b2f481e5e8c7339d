// Video output through an encoder process: opening it with its frame ring, and closing it with
// what went wrong put into words.
#include "video/video_encoder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "video/encoder_process.h"
#include "video/media_tools.h"
#include "video/frame_ring.h"

namespace {

// One encoder at a time, driven from the caller's thread.
struct EncoderSession {
    // A copy of the caller's settings, with pipeYuv420 and errorPath filled in by OpenVideoEncoder
    // where it builds the ffmpeg command itself.
    VideoEncoderSettings settings;
    std::string outputPath;
    // Set only once both the process and the frame ring have started, so non-null means both need
    // ending.
    SystemProcess* encoder = nullptr;  // while open
    // Outlives the session: it stays readable after a close or abort, until the next open clears
    // it.
    std::string error;
};

EncoderSession Session;

// What the encoder said on its standard error, the file removed.
std::string TakeEncoderErrors() {
    if (Session.settings.errorPath.empty()) return "";
    std::ostringstream text;
    {
        // Closed before the removal: Windows removes no file that is open.
        std::ifstream in(Session.settings.errorPath, std::ios::binary);
        // An empty or unopened file only sets the fail state of text, and str() still gives "".
        text << in.rdbuf();
    }
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing; a leftover file does not
    // change the result.
    std::filesystem::remove(Session.settings.errorPath, ignored);
    // A second call then returns "" and touches no file.
    Session.settings.errorPath.clear();
    return text.str();
}

void DropEncoderErrors() { TakeEncoderErrors(); }

}  // namespace

bool OpenVideoEncoder(const std::string& path, const VideoEncoderSettings& settings) {
    Session.error.clear();
    // Checked before Session.settings is overwritten, since the running encoder still depends on
    // it.
    if (Session.encoder) {
        Session.error = "an encoder is already open";
        return false;
    }
    // Odd sizes are refused because 4:2:0 halves the colour planes both ways: 1919x1080 fails,
    // 1920x1080 passes. The rule holds for RGBA too.
    if (settings.width < 2 || settings.height < 2 || settings.width > 16384 || settings.height > 16384 ||
        settings.width % 2 != 0 || settings.height % 2 != 0) {
        Session.error = "the frame size must be even, from 2x2 to 16384x16384";
        return false;
    }
    // The form !(x >= 0) also refuses a NaN, which x < 0 would let through.
    if (settings.fps < 1 || settings.fps > 1000 || settings.stallSeconds < 1 || settings.crf < 0 ||
        settings.crf > 51 || settings.threads < 0 || !(settings.audioStart >= 0) ||
        !(settings.audioLength >= 0)) {
        Session.error = "unusable encoder settings";
        return false;
    }
    Session.settings = settings;
    // H.264 through ffmpeg always gets Y'CbCr; lossless video RGBA.
    if (settings.command.empty()) Session.settings.pipeYuv420 = !settings.lossless;
    Session.outputPath = path;
    // Must come before FfmpegCommand, which is given Session.settings. With a command of the
    // caller's own, errorPath stays as the caller set it.
    if (settings.command.empty()) Session.settings.errorPath = MediaToolAnswerPath("encoder-err");
    const std::vector<std::string> command =
        settings.command.empty() ? FfmpegCommand(path, Session.settings) : settings.command;
    SystemProcess* encoder = StartEncoder(command, Session.settings, &Session.error);
    if (!encoder) {
        DropEncoderErrors();
        return false;
    }
    if (!StartFrameRing(encoder, settings.width, settings.height, Session.settings.pipeYuv420,
                        settings.stallSeconds, &Session.error)) {
        // The process already runs here, so it has to be ended; Session.encoder is still null,
        // which leaves the next open free to try again.
        EndEncoder(encoder, true, settings.stallSeconds);
        DropEncoderErrors();
        return false;
    }
    Session.encoder = encoder;
    return true;
}

unsigned char* NextVideoFrame() { return Session.encoder ? NextRingFrame() : nullptr; }

bool SubmitVideoFrame() { return Session.encoder && SubmitRingFrame(); }

bool CloseVideoEncoder() {
    if (!Session.encoder) {
        Session.error = "no encoder is open";
        return false;
    }
    // A stalled encoder is not waited for again.
    const bool stalled = FrameRingFailure() == EncoderStalled;
    // The ring stops before EndEncoder, because it writes to that process's pipe.
    const FrameRingEnd ring = StopFrameRing(stalled);
    const VideoEncoderSettings& settings = Session.settings;
    const EncoderEnd end = EndEncoder(Session.encoder, stalled, settings.stallSeconds);
    Session.encoder = nullptr;
    // Read only after the encoder has ended, so that its last words are included. This empties
    // settings.errorPath, but command and stallSeconds stay usable below.
    const std::string said = TakeEncoderErrors();
    const std::string saying = said.empty() ? "" : "; it said: " + FirstLines(said, 3);
    // With 118 frames written and 2 still queued this reads "118 of 120 frames".
    const std::string frames =
        std::to_string(ring.written) + " of " + std::to_string(ring.written + ring.queued) + " frames";
    const std::string name = settings.command.empty() ? "ffmpeg" : settings.command[0];
    EncoderFeed failure = ring.failure;
    // The ring's own failure takes precedence; how the process ended counts only when the ring saw
    // none. If it both exited early and stalled, it is reported as gone.
    if (failure == EncoderFed && end.exitedEarly) failure = EncoderGone;
    if (failure == EncoderFed && end.stalled) failure = EncoderStalled;
    switch (failure) {
    case EncoderGone:
        Session.error = name + " exited before the end of its input, " + frames + " written to it (" +
                        SystemDescribeExit(end.status) + ")" + saying;
        return false;
    case EncoderStalled:
        Session.error = name + " stopped reading: it took nothing for " +
                        std::to_string(settings.stallSeconds) + " s, with " + frames +
                        " written to it; it was stopped";
        return false;
    case EncoderWriteFailed:
        Session.error = "cannot write to " + name + ": " + ring.failureText;
        return false;
    case EncoderFed:
        break;
    }
    if (end.unfinished) {
        Session.error = name + " took every frame but did not finish within " +
                        std::to_string(settings.stallSeconds) + " s; it was stopped";
        return false;
    }
    if (!SystemExitSucceeded(end.status)) {
        Session.error = name + " failed writing " + Session.outputPath + " (" +
                        SystemDescribeExit(end.status) + ")" + saying;
        return false;
    }
    // ffmpeg can report a failed write (a full disk) and still exit with 0.
    if (!said.empty()) {
        // Any text at all in the error file fails the close, even after exit status 0. Without an
        // error file, said is empty and the exit status alone decides.
        Session.error = name + " reported errors writing " + Session.outputPath + ": " + FirstLines(said, 3);
        return false;
    }
    return true;
}

void AbortVideoEncoder() {
    // Does nothing when no encoder is open, so an earlier error text is kept.
    if (!Session.encoder) return;
    StopFrameRing(true);
    EndEncoder(Session.encoder, true, Session.settings.stallSeconds);
    Session.encoder = nullptr;
    DropEncoderErrors();
    Session.error = "stopped before the end";
}

// The pointer goes into Session.error: copy the text if it must survive another open, close or
// abort.
const char* VideoEncoderError() { return Session.error.c_str(); }

bool DrainVideoFrames() { return Session.encoder && DrainFrameRing(); }

SystemProcess* VideoEncoderProcess() { return Session.encoder; }

// Asks the ring without checking for an open encoder, unlike the calls above.
long long VideoFramesWritten() { return FrameRingWritten(); }

// The encoder process: its command line, starting it, feeding its pipe and stopping it.
#pragma once

#include <string>
#include <vector>

#include "system/process.h"
#include "video/encoder_settings.h"

// ffmpeg's command line for the settings, writing to path.
std::vector<std::string> FfmpegCommand(const std::string& path, const VideoEncoderSettings& settings);

// Starts the command as the encoder, at the settings' lower priority, reading frames on its
// standard input. Null with *error set when it cannot be started.
SystemProcess* StartEncoder(const std::vector<std::string>& command, const VideoEncoderSettings& settings,
                            std::string* error);

enum EncoderFeed { EncoderFed, EncoderGone, EncoderStalled, EncoderWriteFailed };

// Feeds size bytes to the encoder's input, waiting for the pipe in short slices so that a stalled
// encoder (nothing taken for stallSeconds) or stop() turning true is seen. Stopping early counts
// as fed. On EncoderWriteFailed *error names the error.
EncoderFeed FeedEncoder(SystemProcess* encoder, const unsigned char* data, size_t size, int stallSeconds,
                        bool (*stop)(), std::string* error);

struct EncoderEnd {
    SystemExitStatus status = {SystemExitCode, 0};
    bool exitedEarly = false;  // it exited with input still in the pipe
    bool stalled = false;      // it took nothing of what was left in the pipe for stallSeconds
    bool unfinished = false;   // it did not exit within stallSeconds after its input ended
};

// Ends the encoder's input and reaps it; the record is freed. With stop, the encoder is stopped
// at once (asked, then forced). Otherwise it takes what is left in the pipe and then sees the end
// of its input; if it stalls or does not finish within stallSeconds, it is killed.
EncoderEnd EndEncoder(SystemProcess* encoder, bool stop, int stallSeconds);

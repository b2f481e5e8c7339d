// ffprobe and ffmpeg run to look at video files, join them and change their tags: their answers
// read from files of this process's own, and every path handed to them as a file ("file:"), never
// read by them as a protocol or an option. Also the checksums these checks record (SHA-256).
#pragma once

#include <map>
#include <string>
#include <vector>

// The path as ffmpeg must take it: a file, whatever the name looks like.
std::string MediaFileArgument(const std::string& path);

// A new name in the system's temporary folder for what a tool writes (its errors, its answer):
// of this process's own; the tool makes the file and refuses one that exists.
std::string MediaToolAnswerPath(const char* what);
// The first lines of text joined by "; ", for messages.
std::string FirstLines(const std::string& text, int lines);

struct ToolRun {
    bool started = false;    // false: *error says why it could not run
    bool succeeded = false;  // it exited with status 0
    std::string exit;        // how it ended, in words
    std::string output;      // its standard output
    std::string errors;      // its standard error
};
// Runs command to its end with its output and errors kept. stop() turning true stops it (then
// succeeded is false).
ToolRun RunMediaTool(const std::vector<std::string>& command, bool (*stop)(), std::string* error);

// A stream as ffprobe describes it.
struct ProbedStream {
    std::string type;  // "video", "audio", ...
    std::string codec;
    std::string pixelFormat;
    int width = 0;
    int height = 0;
    std::string frameRate;  // "30/1"
    std::string colorSpace, colorTransfer, colorPrimaries, colorRange;
};
struct ProbedFile {
    std::vector<ProbedStream> streams;        // in the file's order
    std::map<std::string, std::string> tags;  // the container's tags, names in lower case
};
// Reads the file's streams and tags. False with *error (ffprobe's words) when it cannot.
bool ProbeMediaFile(const std::string& path, bool (*stop)(), ProbedFile* file, std::string* error);

// The decoded frames of every stream, each frame's checksum (ffmpeg's framehash with MurmurHash3,
// 128 bits: a sixth of MD5's cost on 1080p pictures, which decode at about 1000 a second), in order.
struct DecodedFrames {
    std::map<int, std::vector<std::string>> frames;  // by stream index
};
// Decodes the whole file, stopping at the first error (-xerror). False with *error (the
// decoder's first words) when the file does not decode cleanly to its end.
bool DecodeMediaFile(const std::string& path, bool (*stop)(), DecodedFrames* decoded, std::string* error);

// SHA-256 of text, in hex.
std::string Sha256Text(const std::string& text);
// SHA-256 of the file's bytes, in hex; empty when it cannot be read.
std::string Sha256File(const std::string& path);

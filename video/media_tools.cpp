// ffprobe and ffmpeg as tools, and SHA-256 through libavutil.
#include "video/media_tools.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern "C" {
#include <libavutil/hash.h>
}

#include "system/process.h"

namespace {

// Goes up with each name tried, across all threads, so the two files of one run, and runs going on
// side by side, get different numbers.
std::atomic<long> ToolRuns{0};

// Copies the stream buffer in one go, in binary so that bytes arrive as written. A file that
// cannot be opened reads as empty text: RunMediaTool's caller can't tell a missing error file from
// a silent tool.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string MediaToolAnswerPath(const char* what) {
    std::error_code ignored;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
    // temp_directory_path gives an empty path when it fails, and the name would then land in the
    // working directory.
    if (folder.empty()) folder = "/tmp";
    // A name a killed process of the same id left is passed over (ids are reused, under Wine soon).
    std::filesystem::path path;
    // Bounded, so that a folder where no name can be shown to be free doesn't hold the caller
    // forever; after 1000 tries the last name is returned as it is.
    for (int tries = 0; tries < 1000; ++tries) {
        path = folder / ("zuv-render-" + std::to_string(SystemOwnProcessId()) + "-" +
                         std::to_string(ToolRuns.fetch_add(1)) + "." + what);
        std::error_code missing;
        // symlink_status doesn't follow links, so a dangling link counts as a name in use too.
        if (std::filesystem::symlink_status(path, missing).type() == std::filesystem::file_type::not_found)
            break;
    }
    return path.string();
}

namespace {}  // namespace

// Joins up to that many lines into one message: "a\nb\nc" with 2 gives "a; b". Empty lines at the
// start add no separator but still use up the count.
std::string FirstLines(const std::string& text, int lines) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (lines-- > 0 && std::getline(in, line)) {
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

namespace {

// ffprobe's flat value: quoted, with \ escapes.
std::string FlatValue(const std::string& raw) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
    std::string value;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 2 < raw.size()) {
            c = raw[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == 't')
                c = '\t';
        }
        value += c;
    }
    return value;
}

}  // namespace

// With the "file:" prefix ffmpeg reads neither a leading dash as an option nor a colon in the name
// as a protocol. When no absolute path can be made, the path is passed as given.
std::string MediaFileArgument(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return "file:" + (absolute.empty() ? path : absolute.string());
}

// Output and errors go to files rather than pipes, so a tool that prints a lot never blocks while
// this thread only waits for its exit. The files are read once the tool has ended, and removed
// even when it did not start.
ToolRun RunMediaTool(const std::vector<std::string>& command, bool (*stop)(), std::string* error) {
    ToolRun run;
    SystemProcessOptions options;
    options.outputPath = MediaToolAnswerPath("out");
    options.errorPath = MediaToolAnswerPath("err");
    SystemProcess* process = SystemStartProcess(command, options, error);
    if (process) {
        run.started = true;
        // The tools get nothing on their input: it ends at once, so one that reads it doesn't
        // hang.
        SystemCloseProcessInput(process);
        SystemExitStatus status{SystemExitCode, 0};
        bool stopped = false;
        while (!SystemWaitProcess(process, 0.1, &status)) {
            // stop may be null. It is asked after each wait of 0.1 seconds, and the kill is sent
            // once; the loop then goes on until the process is reaped, which has to come before
            // its record is released.
            if (!stopped && stop && stop()) {
                SystemStopProcess(process, true);
                stopped = true;
            }
        }
        SystemReleaseProcess(process);
        // A stopped run counts as failed even if the tool managed to exit with success just before
        // the kill.
        run.succeeded = !stopped && SystemExitSucceeded(status);
        run.exit = stopped ? "stopped" : SystemDescribeExit(status);
        run.output = ReadText(options.outputPath);
        run.errors = ReadText(options.errorPath);
    }
    std::error_code ignored;
    std::filesystem::remove(options.outputPath, ignored);
    std::filesystem::remove(options.errorPath, ignored);
    return run;
}

bool ProbeMediaFile(const std::string& path, bool (*stop)(), ProbedFile* file, std::string* error) {
    const std::vector<std::string> command = {
        "ffprobe",
        "-v",
        "error",
        "-show_entries",
        "stream=index,codec_type,codec_name,pix_fmt,width,height,r_frame_rate,color_space,color_transfer,"
        "color_primaries,color_range:format_tags",
        "-of",
        "flat",
        MediaFileArgument(path)};
    ToolRun run = RunMediaTool(command, stop, error);
    if (!run.started) return false;
    // Anything on the error output is a failure, even with a successful exit status. *file is
    // untouched up to here, so a failed probe leaves the caller's record as it was.
    if (!run.succeeded || !run.errors.empty()) {
        *error = run.errors.empty() ? "ffprobe " + run.exit : FirstLines(run.errors, 2);
        return false;
    }
    *file = ProbedFile();
    std::istringstream in(run.output);
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first '=', since a tag's value may hold more of them.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = FlatValue(line.substr(equals + 1));
        // Tag names are lowered, so lookups need lower case, and of two names differing only in
        // case the later wins. The prefix has 12 characters.
        if (key.rfind("format.tags.", 0) == 0) {
            std::string name = key.substr(12);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            file->tags[name] = value;
            continue;
        }
        if (key.rfind("streams.stream.", 0) != 0) continue;
        // The prefix has 15 characters, so the index starts there: "streams.stream.1.width=1920"
        // has its next dot at 16, giving index 1 and field "width".
        const size_t dot = key.find('.', 15);
        if (dot == std::string::npos) continue;
        const long index = std::strtol(key.c_str() + 15, nullptr, 10);
        // Bounds the resize below, which makes room up to the index and leaves default entries for
        // streams not seen yet.
        if (index < 0 || index > 64) continue;
        if (file->streams.size() <= static_cast<size_t>(index)) file->streams.resize(index + 1);
        ProbedStream& s = file->streams[index];
        const std::string field = key.substr(dot + 1);
        if (field == "codec_type")
            s.type = value;
        else if (field == "codec_name")
            s.codec = value;
        else if (field == "pix_fmt")
            s.pixelFormat = value;
        else if (field == "width")
            s.width = std::atoi(value.c_str());
        else if (field == "height")
            s.height = std::atoi(value.c_str());
        else if (field == "r_frame_rate")
            s.frameRate = value;
        else if (field == "color_space")
            s.colorSpace = value;
        else if (field == "color_transfer")
            s.colorTransfer = value;
        else if (field == "color_primaries")
            s.colorPrimaries = value;
        else if (field == "color_range")
            s.colorRange = value;
    }
    return true;
}

// Decodes every stream and keeps one hash per frame, in output order, grouped by stream index.
// With -xerror and the check of the error output, a file that decodes with complaints fails as a
// whole.
bool DecodeMediaFile(const std::string& path, bool (*stop)(), DecodedFrames* decoded, std::string* error) {
    const std::vector<std::string> command = {"ffmpeg", "-nostdin", "-hide_banner", "-v",
                                              "error",  "-xerror",  "-i",           MediaFileArgument(path),
                                              "-map",   "0",        "-f",           "framehash",
                                              "-hash",  "murmur3",  "pipe:1"};
    ToolRun run = RunMediaTool(command, stop, error);
    if (!run.started) return false;
    if (!run.succeeded || !run.errors.empty()) {
        *error = run.errors.empty() ? "ffmpeg " + run.exit : FirstLines(run.errors, 2);
        return false;
    }
    *decoded = DecodedFrames();
    std::istringstream in(run.output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first field is the stream index and the last the hash; a line with fewer than two
        // commas is no frame.
        const size_t comma = line.find(','), last = line.rfind(',');
        if (comma == std::string::npos || last == comma) continue;
        const int stream = std::atoi(line.substr(0, comma).c_str());
        // Holds the murmur3 hash the command asks for; the padding after the comma is cut off.
        std::string md5 = line.substr(last + 1);
        md5.erase(0, md5.find_first_not_of(' '));
        decoded->frames[stream].push_back(md5);
    }
    return true;
}

// Finishes the hash, so the context takes no more data afterwards; freeing it stays with the
// caller. Each byte gives two digits, 10 becoming "0a", so SHA-256's 32 bytes make 64.
static std::string HashHex(AVHashContext* context) {
    uint8_t digest[AV_HASH_MAX_SIZE];
    av_hash_final(context, digest);
    std::string hex;
    char pair[3];
    for (int i = 0; i < av_hash_get_size(context); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string Sha256Text(const std::string& text) {
    AVHashContext* context = nullptr;
    if (av_hash_alloc(&context, "SHA256") < 0) return "";
    av_hash_init(context);
    av_hash_update(context, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::string hex = HashHex(context);
    av_hash_freep(&context);
    return hex;
}

// Empty text means the file could not be opened or read, or the hash not set up; an empty file
// still gets a proper hash.
std::string Sha256File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    AVHashContext* context = nullptr;
    if (av_hash_alloc(&context, "SHA256") < 0) return "";
    av_hash_init(context);
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and fails, yet its bytes count, hence gcount: 100000
    // bytes come as 65536, then 34464, then 0, which ends the loop.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
        av_hash_update(context, reinterpret_cast<const uint8_t*>(buffer.data()),
                       static_cast<size_t>(in.gcount()));
    // Reaching the end sets only the eof and fail bits; bad means a read error, and the hash would
    // cover just part of the file.
    const bool failed = in.bad();
    std::string hex = HashHex(context);
    av_hash_freep(&context);
    return failed ? "" : hex;
}

// A video as a set of parts: names, tags, checked outputs, the check of a set and the join.
#include "app/render_set.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/options.h"  // ShowVersion
#include "system/cores.h"
#include "system/durable_files.h"
#include "system/process.h"
#include "video/encoder_settings.h"
#include "video/media_tools.h"

namespace fs = std::filesystem;

namespace {

// The codec settings a part's tags name: parts made with other ones do not join.
std::string CodecSettingsText(bool lossless) {
    // This text is written by hand, so it has to change whenever the lossless encoder's settings
    // do; otherwise old and new parts would pass as alike.
    if (lossless) return "ffv1 level 3 gop 1 bgr0";
    // The default settings are read here, so a changed preset or crf changes the zuv_codec tag,
    // and CheckPartFile then refuses the parts made before.
    const VideoEncoderSettings settings;
    return "h264 " + settings.preset + " crf " + std::to_string(settings.crf) + " yuv420p bt709";
}

// The end is exclusive: 600 frames from the start read "0-600", and the next span begins at 600.
std::string Range(FrameSpan span) { return std::to_string(span.first) + "-" + std::to_string(span.end); }

// The checksum a part carries (zuv_check): over its other tags and each decoded picture, so that
// neither the pictures nor what the tags say of them can change without it.
std::string PartChecksum(const std::vector<std::string>& tags, const std::vector<std::string>& frames) {
    // Sorting a copy makes the sum independent of the order PartTags lists the tags in. The
    // pictures keep their order, so two swapped frames change the sum.
    std::vector<std::string> sorted = tags;
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const std::string& tag : sorted) text += tag + "\n";
    text += "frames " + std::to_string(frames.size()) + "\n";
    for (const std::string& frame : frames) text += frame + "\n";
    return Sha256Text(text);
}

// StartOutput builds names with this marker and RemoveLeftTemporaries finds them by it, so both
// must use the same one.
const char* TempMarker = ".zuv-tmp-";

// What kind of thing is at path, without following a symbolic link; "" for a regular file.
std::string NotRegular(const fs::path& path, bool* missing) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a good file is still reported as a
    // link.
    const fs::file_status status = fs::symlink_status(path, error);
    *missing = status.type() == fs::file_type::not_found;
    switch (status.type()) {
    case fs::file_type::regular:
        return "";
    case fs::file_type::symlink:
        return "a symbolic link";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character:
        return "a device";
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::socket:
        return "a socket";
    default:
        // A missing path also ends here, as "not a file"; a caller that must tell the two apart
        // looks at missing first, as CheckPartFile does.
        return error && !*missing ? "not to be looked at (" + error.message() + ")" : "not a file";
    }
}

bool IsMp4Family(const std::string& extension) {
    std::string e = extension;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for bytes outside ASCII.
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == "mp4" || e == "mov" || e == "m4v";
}

// The temporaries of target that killed runs left: those nobody holds the lock of.
void RemoveLeftTemporaries(const fs::path& target) {
    // For show.mp4 the prefix is ".show.mp4.zuv-tmp-", so the temporaries of other targets in the
    // same folder are not touched.
    const std::string prefix = "." + target.filename().string() + TempMarker;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(target.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        bool missing = false;
        if (!NotRegular(entry.path(), &missing).empty()) continue;
        SystemFileLock* lock = nullptr;
        std::string ignored;
        // A lock that cannot be taken means the file may belong to a run still at work, so it
        // stays.
        if (SystemLockFile(entry.path().string(), &lock, &ignored) != SystemLockTaken) continue;
        std::error_code removeError;
        // The file is removed while the lock is still held, so no other run can take it between
        // the check and the removal.
        fs::remove(entry.path(), removeError);
        SystemUnlockFile(lock);
        if (!removeError)
            std::fprintf(stderr, "demo-render: removed %s, left by a run that was killed\n",
                         entry.path().c_str());
    }
}

}  // namespace

std::string VideoExtensionOf(const std::string& video) {
    const std::string name = fs::path(video).filename().string();
    const size_t dot = name.rfind('.');
    // A dot at the very start marks a hidden file, not an extension: ".mp4" has none, while
    // "show.cut.mp4" has "mp4".
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

std::string PartsFolderOf(const std::string& video) {
    const std::string extension = VideoExtensionOf(video);
    // The extra 1 takes the dot away: "/v/show.mp4" has 11 characters, 11 - 3 - 1 leaves
    // "/v/show", and the folder is "/v/show.parts".
    const std::string stem = extension.empty() ? video : video.substr(0, video.size() - extension.size() - 1);
    return stem + ".parts";
}

std::string PartFileName(const PartSet& set, int part) {
    // The count and the extension are in the name, so parts of another cut, or of another
    // container, can lie in the same folder without being taken for this set's. Part 3 of 8 for an
    // mp4 is "part-3-of-8.mp4".
    return "part-" + std::to_string(part) + "-of-" + std::to_string(set.parts) + "." + set.extension;
}

std::string PartFilePath(const PartSet& set, int part) {
    return (fs::path(set.folder) / PartFileName(set, part)).string();
}

FrameSpan PartSpan(const PartSet& set, int part) { return PartFrames(set.stretch, part, set.parts); }

// Builds the tags that say what part K must be. FinishVideoOutput puts them under the checksum and
// CheckPartFile compares them with those in the file, so whatever changes the pictures belongs
// here. Each entry has to be "zuv_" and a name, then "=", because CheckPartFile splits at the
// first "=" and drops four characters for its messages. zuv_check is left out since it is computed
// over these.
std::vector<std::string> PartTags(const PartSet& set, int part) {
    return {"zuv_part=" + std::to_string(part) + "/" + std::to_string(set.parts),
            "zuv_frames=" + Range(PartSpan(set, part)),
            "zuv_stretch=" + Range(set.stretch),
            "zuv_fps=" + std::to_string(set.fps),
            "zuv_size=" + std::to_string(set.width) + "x" + std::to_string(set.height),
            "zuv_codec=" + CodecSettingsText(set.lossless),
            "zuv_track=" + set.track,
            std::string("zuv_flashing=") + (set.reduceFlashing ? "reduced" : "default"),
            std::string("zuv_version=") + ShowVersion};
}

std::string ShowTrackChecksum() {
    bool missing = false;
    // A track that is absent or not a regular file gives an empty checksum without being opened.
    // The path is relative, so the result depends on the folder the process runs in.
    if (!NotRegular("data/music/track.mp3", &missing).empty()) return "";
    return Sha256File("data/music/track.mp3");
}

// --- Outputs under a temporary name ---------------------------------------------------------------

bool StartOutput(const std::string& target, const char* role, PendingOutput* output, std::string* error) {
    // Leftovers of earlier runs go first, then a hidden name beside the target is made and locked.
    // Being in the same folder lets PlaceOutput finish with a rename, and the lock tells other
    // runs that the file is in use. With process 4711 and role "joining", show.mp4 becomes
    // ".show.mp4.zuv-tmp-4711-joining.mp4"; the extension stays last because ffmpeg picks the
    // container by it.
    const fs::path path(target);
    RemoveLeftTemporaries(path);
    const std::string extension = VideoExtensionOf(target);
    output->target = target;
    output->path = (path.parent_path() /
                    ("." + path.filename().string() + TempMarker + std::to_string(SystemOwnProcessId()) +
                     "-" + role + (extension.empty() ? "" : "." + extension)))
                       .string();
    output->lock = nullptr;
    std::string why;
    if (SystemLockFile(output->path, &output->lock, &why) != SystemLockTaken) {
        *error = "cannot make a file beside " + target + ": " + why;
        return false;
    }
    return true;
}

void DropOutput(PendingOutput* output) {
    // An empty path means nothing is pending: never started, already dropped or already placed.
    // That makes a second call harmless.
    if (output->path.empty()) return;
    std::error_code ignored;
    fs::remove(output->path, ignored);
    SystemUnlockFile(output->lock);
    output->lock = nullptr;
    output->path.clear();
}

bool PlaceOutput(PendingOutput* output, std::string* error) {
    std::string why;
    // The data is synced before the rename, so after a power cut the target's name cannot stand
    // for a file whose contents never reached the disk. If the sync fails the rename is not tried,
    // and whatever had the target's name stays as it was.
    if (!SystemSyncFile(output->path, &why) || !SystemRenameDurably(output->path, output->target, &why)) {
        *error = "cannot put " + output->target + " in place: " + why;
        // The temporary is dropped here, so callers need not clean up after a failed placing.
        DropOutput(output);
        return false;
    }
    SystemUnlockFile(output->lock);
    output->lock = nullptr;
    // The file now has the target's name; clearing the path keeps a later DropOutput from acting
    // on it.
    output->path.clear();
    return true;
}

// Decodes what was encoded before it may take the target's name. A whole video (set is null) needs
// the right number of pictures and a soundtrack, then is placed. A part is copied once more to
// carry its checksum, which can be known only after decoding. On each failure the temporaries are
// dropped and the target is left alone.
bool FinishVideoOutput(PendingOutput* output, long long frames, const PartSet* set, int part,
                       std::string* error) {
    DecodedFrames decoded;
    std::string why;
    if (!DecodeMediaFile(output->path, nullptr, &decoded, &why)) {
        *error = "what the encoder wrote does not decode: " + why;
        DropOutput(output);
        return false;
    }
    const long long pictures = static_cast<long long>(decoded.frames[0].size());
    if (pictures != frames) {
        *error = "what the encoder wrote decodes to " + std::to_string(pictures) + " pictures, not " +
                 std::to_string(frames);
        DropOutput(output);
        return false;
    }
    if (!set) {
        // Stream 0 holds the pictures and stream 1 the sound; an empty second stream counts as no
        // soundtrack.
        if (decoded.frames.size() != 2 || decoded.frames[1].empty()) {
            *error = "what the encoder wrote has no soundtrack that decodes";
            DropOutput(output);
            return false;
        }
        return PlaceOutput(output, error);
    }
    // A part: its checksum goes into its tags, its streams copied as they are.
    const std::vector<std::string> tags = PartTags(*set, part);
    const std::string checksum = PartChecksum(tags, decoded.frames[0]);
    PendingOutput tagged;
    // This second temporary has the same target and process number as the first, so only the role
    // keeps their names apart. A caller must therefore not use "tagging" as its own role.
    if (!StartOutput(output->target, "tagging", &tagged, error)) {
        DropOutput(output);
        return false;
    }
    std::vector<std::string> command = {"ffmpeg",
                                        "-nostdin",
                                        "-hide_banner",
                                        "-v",
                                        "error",
                                        "-xerror",
                                        "-y",
                                        "-i",
                                        MediaFileArgument(output->path),
                                        "-map",
                                        "0",
                                        "-c",
                                        "copy",
                                        "-map_metadata",
                                        "0",
                                        "-metadata",
                                        "zuv_check=" + checksum};
    // Without use_metadata_tags the MP4 family's muxer drops tags it does not know, and the zuv_
    // tags would be lost.
    if (IsMp4Family(set->extension))
        command.insert(command.end(), {"-movflags", "+faststart+use_metadata_tags"});
    command.push_back(MediaFileArgument(tagged.path));
    const ToolRun run = RunMediaTool(command, nullptr, &why);
    // The untagged file has served its purpose whether the copy worked or not, so it goes before
    // the result is looked at.
    DropOutput(output);
    ProbedFile probed;
    // With "-v error" ffmpeg prints only errors, so any output counts as a failure even if the
    // exit status is good.
    if (!run.started || !run.succeeded || !run.errors.empty()) {
        *error =
            "cannot write its checksum into the part: " + (!run.started         ? why
                                                           : run.errors.empty() ? "ffmpeg " + run.exit
                                                                                : FirstLines(run.errors, 2));
        DropOutput(&tagged);
        return false;
    }
    // The tag is read back because a container may lose or alter it without an error, and the part
    // would then fail each later check.
    if (!ProbeMediaFile(tagged.path, nullptr, &probed, &why) || probed.tags["zuv_check"] != checksum ||
        probed.streams.size() != 1) {
        *error = "the part with its checksum does not read back: " + why;
        DropOutput(&tagged);
        return false;
    }
    *output = tagged;
    // output has taken over the tagged file's path and lock, so placing it also clears the
    // caller's record.
    return PlaceOutput(output, error);
}

// --- The check of a set ---------------------------------------------------------------------------

bool CheckPartFile(const PartSet& set, int part, const std::string& file, bool (*stop)(),
                   std::vector<std::string>* frames, std::string* fault) {
    // The checks run from cheap to costly: the kind of file, its tags, its stream, and last the
    // full decoding. The first that fails sets fault, worded to follow "part K (path)" in
    // CheckPartSet's message. frames is filled only when all of them pass.
    bool missing = false;
    const std::string kind = NotRegular(file, &missing);
    if (missing) {
        *fault = "is missing";
        return false;
    }
    // Opening a FIFO could block and a link could lead elsewhere, so anything but a regular file
    // is refused before a tool gets it.
    if (!kind.empty()) {
        *fault = "is " + kind + ", not a regular file; not opened";
        return false;
    }
    ProbedFile probed;
    std::string why;
    if (!ProbeMediaFile(file, stop, &probed, &why)) {
        *fault = "is unreadable (" + why + ")";
        return false;
    }
    if (probed.tags.count("zuv_part") == 0) {
        *fault = "is not a part of a render (no part tags)";
        return false;
    }
    // What its tags say against what this set's part K must be.
    std::string differs;
    const std::vector<std::string> tags = PartTags(set, part);
    // The differences are gathered, not ended at the first, so one message names them all. A part
    // made at 30 fps for a set at 60 adds " fps 30 (not 60)".
    for (const std::string& tag : tags) {
        const size_t equals = tag.find('=');
        const std::string name = tag.substr(0, equals), want = tag.substr(equals + 1);
        const auto found = probed.tags.find(name);
        const std::string have = found == probed.tags.end() ? "(none)" : found->second;
        if (have != want) differs += " " + name.substr(4) + " " + have + " (not " + want + ")";
    }
    if (!differs.empty()) {
        *fault = "was made with other settings:" + differs;
        return false;
    }
    // What it holds: one video stream and nothing else, as the encoder makes it.
    if (probed.streams.size() != 1 || probed.streams[0].type != "video") {
        std::string kinds;
        for (const ProbedStream& s : probed.streams) kinds += (kinds.empty() ? "" : ", ") + s.type;
        *fault = "holds " + std::to_string(probed.streams.size()) + " streams (" + kinds +
                 "), not one video stream alone";
        return false;
    }
    // Tags are only text, so the stream's own properties are compared as well. The join copies the
    // streams without encoding, which needs the same codec, size and pixel format in each part.
    const ProbedStream& s = probed.streams[0];
    const std::string codec = set.lossless ? "ffv1" : "h264";
    const std::string pixels = set.lossless ? "bgr0" : "yuv420p";
    // The prober gives the rate as a fraction, so 60 steps per second must read "60/1".
    const std::string rate = std::to_string(set.fps) + "/1";
    if (s.codec != codec) differs += " codec " + s.codec + " (not " + codec + ")";
    if (s.width != set.width || s.height != set.height)
        differs += " picture " + std::to_string(s.width) + "x" + std::to_string(s.height) + " (not " +
                   std::to_string(set.width) + "x" + std::to_string(set.height) + ")";
    if (s.pixelFormat != pixels) differs += " pixel format " + s.pixelFormat + " (not " + pixels + ")";
    if (s.frameRate != rate) differs += " frame rate " + s.frameRate + " (not " + rate + ")";
    // Only H.264 parts are held to bt709 in tv range; a lossless part is RGB, where these fields
    // are not checked.
    if (!set.lossless && (s.colorSpace != "bt709" || s.colorRange != "tv" || s.colorTransfer != "bt709" ||
                          s.colorPrimaries != "bt709"))
        differs += " colours " + s.colorSpace + "/" + s.colorTransfer + "/" + s.colorPrimaries + "/" +
                   s.colorRange + " (not bt709 in tv range)";
    if (!differs.empty()) {
        *fault = "holds another picture than its tags say:" + differs;
        return false;
    }
    DecodedFrames decoded;
    if (!DecodeMediaFile(file, stop, &decoded, &why)) {
        *fault = "is damaged: " + why;
        return false;
    }
    const FrameSpan span = PartSpan(set, part);
    // The span is half open, so its length is end less first: 600 to 1200 makes 600 frames, with
    // frame 1200 in the next part.
    const long long want = span.end - span.first, have = static_cast<long long>(decoded.frames[0].size());
    if (have != want) {
        *fault = (have < want ? "is cut short: " : "holds too many frames: ") + std::to_string(have) +
                 " of " + std::to_string(want) + " frames";
        return false;
    }
    if (probed.tags["zuv_check"] != PartChecksum(tags, decoded.frames[0])) {
        *fault = probed.tags.count("zuv_check") == 0
                     ? "has no checksum of its pictures"
                     : "does not hold the pictures it was made with (their checksum differs from its tag)";
        return false;
    }
    *frames = decoded.frames[0];
    return true;
}

bool CheckPartSet(const PartSet& set, bool (*stop)(), PartsChecked* checked, std::string* error,
                  bool sayMissing) {
    checked->redo.clear();
    // Both lists get their full size before the threads start. Each worker then writes only the
    // slot of the part it took, so they need no lock and nothing is moved under them.
    checked->frames.assign(set.parts, {});
    // Each part decoded by a tool of its own, a few at a time: the decoders use a core or two each.
    std::vector<std::string> faults(set.parts);
    // Parts count from 1, and part K uses slot K - 1. The atomic step hands each number to one
    // worker.
    std::atomic<int> next{1};
    auto work = [&]() {
        for (int k = next++; k <= set.parts; k = next++) {
            if (stop && stop()) return;
            // An empty fault means a good part further down, so a failure that came without words
            // gets one here.
            if (!CheckPartFile(set, k, PartFilePath(set, k), stop, &checked->frames[k - 1], &faults[k - 1]) &&
                faults[k - 1].empty())
                faults[k - 1] = "failed";
        }
    };
    // Half the usable cores, but no more workers than parts and at least one: 8 cores and 10 parts
    // give 4, while 8 cores and 3 parts give 3.
    const int workers = std::max(1, std::min(set.parts, std::max(1, SystemUsableCores() / 2)));
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread is a worker too.
    for (int i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    // This has to come before the faults are read: after a stop, parts nobody looked at have an
    // empty fault and would pass as good.
    if (stop && stop()) {
        *error = "stopped";
        return false;
    }
    // Where none is there yet (a first run), that is said once.
    const bool noneThere =
        std::all_of(faults.begin(), faults.end(), [](const std::string& f) { return f == "is missing"; });
    if (noneThere && sayMissing)
        std::fprintf(stderr, "demo-render: no part is in %s yet\n", set.folder.c_str());
    // The one line above stands for all the missing parts; they still go into redo.
    if (noneThere) sayMissing = false;
    for (int k = 1; k <= set.parts; ++k) {
        const std::string& fault = faults[k - 1];
        if (fault.empty()) continue;
        // redo comes out in rising order because the loop goes by part number, whichever worker
        // finished first.
        checked->redo.push_back(k);
        const std::string path = PartFilePath(set, k);
        if (fault == "is missing") {
            if (sayMissing) std::fprintf(stderr, "demo-render: part %d is missing (%s)\n", k, path.c_str());
        } else {
            std::fprintf(stderr, "demo-render: part %d (%s) %s\n", k, path.c_str(), fault.c_str());
        }
    }
    // True means the check ran to its end, not that the set is good; callers look at redo for
    // that.
    return true;
}

// --- The join -------------------------------------------------------------------------------------

int JoinPartSet(const PartSet& set, const std::string& trackPath, bool (*stop)()) {
    // Joins in four steps: check the parts, write their list, let ffmpeg copy them together with
    // the sound, then decode the result and compare it with the parts. The video appears under its
    // name only after the last step, and each way out before that returns 1.
    PartsChecked checked;
    std::string error;
    if (!CheckPartSet(set, stop, &checked, &error)) {
        std::fprintf(stderr, "demo-render: cannot check the parts: %s\n", error.c_str());
        return 1;
    }
    if (!checked.redo.empty()) {
        std::fprintf(stderr, "demo-render: the parts do not make the video; %s not written\n",
                     set.video.c_str());
        return 1;
    }
    // The list names the parts by their names in the folder, where the list is: no path of the
    // user's is in it.
    PendingOutput list, joined;
    // The list's temporary lies in the set's folder, because ffmpeg looks up relative names in a
    // list from the list's own folder.
    if (!StartOutput((fs::path(set.folder) / "join-list.txt").string(), "list", &list, &error) ||
        !StartOutput(set.video, "joining", &joined, &error)) {
        std::fprintf(stderr, "demo-render: %s\n", error.c_str());
        DropOutput(&list);
        return 1;
    }
    {
        // The inner block closes the stream before ffmpeg opens the list.
        std::ofstream out(list.path, std::ios::binary | std::ios::trunc);
        out << "ffconcat version 1.0\n";
        for (int k = 1; k <= set.parts; ++k) out << "file '" << PartFileName(set, k) << "'\n";
        if (!out.flush()) {
            std::fprintf(stderr, "demo-render: cannot write the list of parts in %s\n", set.folder.c_str());
            DropOutput(&list);
            DropOutput(&joined);
            return 1;
        }
    }
    char start[32], length[32];
    // Frames become seconds for ffmpeg: a stretch from 1800 to 3000 at 60 fps starts at 30.000000
    // and lasts 20.000000. The double division keeps the fraction that whole numbers would lose.
    std::snprintf(start, sizeof start, "%.6f", static_cast<double>(set.stretch.first) / set.fps);
    std::snprintf(length, sizeof length, "%.6f",
                  static_cast<double>(set.stretch.end - set.stretch.first) / set.fps);
    std::vector<std::string> command = {"ffmpeg",
                                        "-nostdin",
                                        "-hide_banner",
                                        "-v",
                                        "error",
                                        "-xerror",
                                        "-y",
                                        "-f",
                                        "concat",
                                        "-i",
                                        MediaFileArgument(list.path)};
    // The track's own MP3 frames (H.264) or FLAC (lossless), as demo-render lays them.
    if (!trackPath.empty())
        command.insert(command.end(), {"-ss", start, "-t", length, "-i", MediaFileArgument(trackPath)});
    else
        command.insert(command.end(), {"-t", length, "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo"});
    // Pictures come from the parts and sound from the second input. "-map_metadata -1" keeps the
    // inputs' global tags out of the video.
    command.insert(command.end(),
                   {"-map", "0:v", "-map", "1:a", "-shortest", "-map_metadata", "-1", "-c:v", "copy"});
    // Lossless comes first, so its sound is FLAC with or without a track. Silence has no encoded
    // frames to copy, which is why it is encoded to AAC for H.264.
    if (set.lossless)
        command.insert(command.end(), {"-c:a", "flac"});
    else if (!trackPath.empty())
        command.insert(command.end(), {"-c:a", "copy"});
    else
        command.insert(command.end(), {"-c:a", "aac", "-b:a", "192k"});
    if (IsMp4Family(set.extension)) command.insert(command.end(), {"-movflags", "+faststart"});
    command.push_back(MediaFileArgument(joined.path));
    const ToolRun run = RunMediaTool(command, stop, &error);
    // ffmpeg has ended by now, so the list goes in either case.
    DropOutput(&list);
    if (!run.started || !run.succeeded || !run.errors.empty()) {
        std::fprintf(stderr, "demo-render: ffmpeg failed joining the parts (%s); %s not written\n",
                     !run.started         ? error.c_str()
                     : run.errors.empty() ? run.exit.c_str()
                                          : FirstLines(run.errors, 3).c_str(),
                     set.video.c_str());
        DropOutput(&joined);
        return 1;
    }
    // What was written: the parts' pictures in order, every one, and a soundtrack.
    DecodedFrames decoded;
    if (!DecodeMediaFile(joined.path, stop, &decoded, &error)) {
        std::fprintf(stderr, "demo-render: the joined video does not decode (%s); %s not written\n",
                     error.c_str(), set.video.c_str());
        DropOutput(&joined);
        return 1;
    }
    // The pictures' checksums from CheckPartSet, strung together in part order, are what the
    // joined video must decode to. Comparing whole lists finds a lost, repeated or misplaced frame
    // that a count alone could miss.
    std::vector<std::string> want;
    for (const std::vector<std::string>& frames : checked.frames)
        want.insert(want.end(), frames.begin(), frames.end());
    if (decoded.frames[0] != want || decoded.frames.size() != 2 || decoded.frames[1].empty()) {
        std::fprintf(stderr,
                     "demo-render: the joined video holds %zu pictures and %s soundtrack, not the parts' %zu "
                     "pictures in order with one; %s not written\n",
                     decoded.frames[0].size(), decoded.frames.size() == 2 ? "a" : "no", want.size(),
                     set.video.c_str());
        DropOutput(&joined);
        return 1;
    }
    // PlaceOutput drops the temporary itself when it fails, so nothing is left to clean up here.
    if (!PlaceOutput(&joined, &error)) {
        std::fprintf(stderr, "demo-render: %s\n", error.c_str());
        return 1;
    }
    // The result goes to stdout and the faults to stderr, so a script can read one without the
    // other.
    std::printf("%s (%zu frames at %d fps, joined from %d parts)\n", set.video.c_str(), want.size(), set.fps,
                set.parts);
    return 0;
}

RunLock LockPartSet(const PartSet& set, const char* lockName, const std::string& note, std::string* holder) {
    std::error_code error;
    // The folder is made first because the lock file lies in it. Its error is not looked at; the
    // lock attempt decides the outcome.
    fs::create_directories(set.folder, error);
    SystemFileLock* lock = nullptr;
    const std::string path = (fs::path(set.folder) / lockName).string();
    switch (SystemLockFile(path, &lock, holder)) {
    case SystemLockTaken:
        // The note is the line a second run reads below to say who holds the set, so its text
        // should fit on one line.
        SystemWriteLockNote(lock, note + "\n");
        return RunLockTaken;  // held until this process ends
    case SystemLockBusy: {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        *holder = line.empty() ? "another run" : line;
        return RunLockBusy;
    }
    case SystemLockFailed:
        break;
    }
    return RunLockFailed;
}

// A video rendered as a set of parts: where the parts live and what they are called, the tags a
// part carries and the checksum over its decoded pictures, writing any output under a temporary
// name that is checked and only then renamed over the target, the check of a set and the join.
// The Slurm and ssh commands place work and call these through demo-render's options; nothing of
// it is restated there.
#pragma once

#include <string>
#include <vector>

#include "app/render_parts.h"

// What every part of one set must be.
struct PartSet {
    std::string video;      // the whole video, absolute
    std::string folder;     // its folder of parts, absolute (show.mp4: show.parts)
    std::string extension;  // the video's, without the dot: every part has it
    int parts = 0;
    FrameSpan stretch;
    int fps = 0;
    int width = 0;
    int height = 0;
    bool lossless = false;
    bool reduceFlashing = false;  // drawn with --reduce-flashing: its pictures differ
    std::string track;            // SHA-256 of the show's track the pictures were made with, or "none"
};

// The folder of parts of a video: its path without the extension, plus ".parts".
std::string PartsFolderOf(const std::string& video);
// The extension of a video's name without the dot ("" when it has none).
std::string VideoExtensionOf(const std::string& video);
// "part-K-of-N.EXT"
std::string PartFileName(const PartSet& set, int part);
std::string PartFilePath(const PartSet& set, int part);
// The frames part K holds.
FrameSpan PartSpan(const PartSet& set, int part);

// The tags part K of the set carries, "name=value", the checksum's left out.
std::vector<std::string> PartTags(const PartSet& set, int part);
// The SHA-256 of the show's track at data/music/track.mp3 (after FindShowData), or "" when it
// is not there.
std::string ShowTrackChecksum();

// An output being written: a hidden file beside the target, locked by this process while it
// lives, so that one left by a killed run can be told from one being written and removed.
struct PendingOutput {
    std::string target;
    std::string path;
    struct SystemFileLock* lock = nullptr;
};
// Makes the temporary file for target (role: what it is for, in its name). Also removes the
// temporaries of target that killed runs left. False with *error.
bool StartOutput(const std::string& target, const char* role, PendingOutput* output, std::string* error);
// Removes the temporary file.
void DropOutput(PendingOutput* output);
// Writes it to the disk and renames it over the target. False with *error, the target untouched.
bool PlaceOutput(PendingOutput* output, std::string* error);

// After the encoder wrote a video to the pending output: checks that it decodes cleanly with
// `frames` pictures (and a soundtrack unless it is a part), then for a part adds the checksum
// tag over its tags and pictures, and places it over the target. False with *error (the target
// untouched, the temporary removed).
bool FinishVideoOutput(PendingOutput* output, long long frames, const PartSet* set, int part,
                       std::string* error);

// The check of a set: each part's faults said on stderr, naming it. The parts to render (again)
// in *redo, in order. False only when the check itself cannot run (*error).
struct PartsChecked {
    std::vector<int> redo;
    std::vector<std::vector<std::string>> frames;  // each good part's picture checksums, by part - 1
};
// sayMissing: also name the parts that are not there.
bool CheckPartSet(const PartSet& set, bool (*stop)(), PartsChecked* checked, std::string* error,
                  bool sayMissing = true);
// Checks file as part K of the set; true when it is good (otherwise the fault in *fault).
bool CheckPartFile(const PartSet& set, int part, const std::string& file, bool (*stop)(),
                   std::vector<std::string>* frames, std::string* fault);

// Joins a checked set into the video with the show's track over it (trackPath; empty: a
// silent soundtrack, for --no-sound). Exit status: 0 written, 1 refused or failed (said).
int JoinPartSet(const PartSet& set, const std::string& trackPath, bool (*stop)());

// The lock of a run on the set's folder (the folder made if missing). Busy: another run holds
// it, and *holder says which. The lock is let go when this process ends.
enum RunLock { RunLockTaken, RunLockBusy, RunLockFailed };
RunLock LockPartSet(const PartSet& set, const char* lockName, const std::string& note, std::string* holder);

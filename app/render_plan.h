// The command line of demo-render, read and checked into the plan of one run.
#pragma once

#include <string>
#include <vector>

// The most parts a render can be cut into.
constexpr int MaxRenderParts = 10000;

enum RenderRun {
    RenderRunFrames,        // --at: PNG files of instants
    RenderRunVideo,         // --video: the show (or a segment of it, or a part) encoded into a file
    RenderRunCheckOptions,  // --check-options: the options checked, nothing rendered
    RenderRunCheckParts,    // --check-parts: the parts of a set checked, those to render listed
    RenderRunJoin,          // --join: a set's parts checked and joined into the video
    RenderRunTakePart,      // --take-part FILE: a part made elsewhere checked and put in its place
    RenderRunJobs,          // --jobs N: the set's parts rendered here N at a time, then joined
};

struct RenderPlan {
    RenderRun run = RenderRunFrames;
    int fps = 0;           // steps per second of the playthrough
    int outputWidth = 0;   // the output picture: the size asked for or the run's default
    int outputHeight = 0;  // (its shape checked, not yet the OpenGL's limits)
    // Frames.
    std::vector<int> times;  // the instants as given (any order, repeats allowed)
    std::string outDir;      // the folder as given, for messages and the names printed
    // Video.
    std::string videoPath;  // the file as given, for messages
    int fromMs = 0;         // the segment: frames whose clock is in [fromMs, toMs)
    int toMs = 0;
    bool lossless = false;
    bool reduceFlashing = false;  // --reduce-flashing, for frames and video alike
    int part = 0;                 // --part K/N: this file holds part K of the stretch's frames cut into N
    int parts = 0;                // (0 and 0: the whole stretch)
    // --parts N: the video is the set of N parts in its folder of parts; --part K then writes
    // part K there.
    bool inSet = false;
    bool noSound = false;  // --no-sound: a silent soundtrack, and pictures made without the track
    std::string takeFile;  // --take-part FILE
    int jobs = 0;          // --jobs: parts rendered at once
    int stallSeconds = 0;  // --stall-timeout: a part that shows no progress for this long is retried
};

// What `--jobs auto` takes on this machine.
int DefaultRenderJobs();

// Reads and checks argv. True with plan filled when there is something to render; otherwise false
// with the exit status in exitStatus: 0 after --help or --version (printed on stdout), 2 after a
// mistake (said on stderr).
bool ReadRenderPlan(int argc, char** argv, RenderPlan* plan, int* exitStatus);

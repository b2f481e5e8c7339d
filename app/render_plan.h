// The command line of demo-render, read and checked into the plan of one run.
#pragma once

#include <string>
#include <vector>

// The most parts a render can be cut into.
constexpr int MaxRenderParts = 10000;

enum RenderRun {
    RenderRunFrames,  // --at: PNG files of instants
    RenderRunVideo,   // --video: the show (or a segment of it) encoded into a file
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
    int part = 0;   // --part K/N: this file holds part K of the stretch's frames cut into N
    int parts = 0;  // (0 and 0: the whole stretch)
};

// Reads and checks argv. True with plan filled when there is something to render; otherwise false
// with the exit status in exitStatus: 0 after --help or --version (printed on stdout), 2 after a
// mistake (said on stderr).
bool ReadRenderPlan(int argc, char** argv, RenderPlan* plan, int* exitStatus);

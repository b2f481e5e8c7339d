// What the encoder is asked to make: the frame size and rate, the sound, the codec and its
// settings, and how the encoder process runs.
#pragma once

#include <string>
#include <vector>

struct VideoEncoderSettings {
    int width = 0;  // frame size in pixels
    int height = 0;
    int fps = 30;
    std::string audioPath;   // the sound track; empty: a silent soundtrack
    double audioStart = 0;   // seconds into the track where the video starts
    double audioLength = 0;  // seconds of sound to take (the video's length); 0: as long as the video
    // The track's own MP3 frames go into the file as they are, cut to the span (the container's
    // edit list starts the sound on the video's first sample): no second encoding, and AAC cost the
    // encoder much of its time (README, Performance notes). For a track this program has opened as
    // MP3; lossless video takes FLAC whatever this says.
    bool audioCopy = false;
    // No soundtrack: the parts of a render spread over machines get theirs once, when joined
    // (an MP3 stream in each part would also offset the joined video by its encoder delay).
    bool videoOnly = false;
    bool lossless = false;  // FFV1 and FLAC (for Matroska) instead of H.264 with AAC or the MP3
    // Frames are handed over as RGBA. For H.264 the writer thread converts each to planar
    // Y'CbCr 4:2:0 (BT.709, studio range; libswscale): less to copy through the pipe, and the
    // conversion the encoder would make anyway. Lossless video takes RGBA. A custom command gets
    // RGBA unless this is set (tests).
    bool pipeYuv420 = false;
    // H.264 through libx264: the quality of a slower preset for a fraction of the CPU time the
    // encoder would take from the rasteriser; the files are larger (README, Performance notes).
    std::string preset = "ultrafast";
    int crf = 14;
    // One encoder thread: the rasteriser already keeps the cores busy, and more frame threads only
    // add work there; one still encodes far faster than the show renders.
    int threads = 1;  // encoder threads; 0 lets the encoder choose
    // How much lower the encoder's scheduling priority is than this process's: the encoder works
    // off a queue and can wait, so it takes the moments the rasteriser leaves rather than a core in
    // the middle of a frame (README, Performance notes, also for its price).
    int nice = 19;
    // "key=value" tags written into the file's header (ffmpeg's -metadata), such as what part of a
    // render the file holds; names and values are the caller's own words, never outside input.
    std::vector<std::string> metadata;
    // Where the encoder's own messages go instead of this process's standard error (set by
    // OpenVideoEncoder for ffmpeg, which reads them: an encoder that reports an error has failed,
    // whatever its exit status says).
    std::string errorPath;
    int stallSeconds = 30;  // an encoder that takes no data, or does not finish, for this long is given up
    // The whole encoder command instead of ffmpeg's (tests); it reads raw RGBA frames on its
    // standard input and writes whatever it likes.
    std::vector<std::string> command;
};

// Whether path ends in the extension (".mkv"), letters compared without regard to case.
bool VideoPathHasExtension(const std::string& path, const char* extension);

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
    // edit list starts the sound on the video's first sample), instead of being decoded and encoded
    // again as AAC. Nothing is lost to a second encoding, and the sound costs the encoder nothing:
    // AAC took about a fifth of the encoder's CPU time over the show, and most of it at small
    // sizes (capture_bench). For a track this program has opened as MP3; lossless video takes
    // FLAC whatever this says.
    bool audioCopy = false;
    bool lossless = false;   // FFV1 and FLAC (for Matroska) instead of H.264 with AAC or the MP3
    // Frames are handed over as RGBA. For H.264 the writer thread converts each to planar
    // Y'CbCr 4:2:0 (BT.709, studio range; libswscale) before it goes down the pipe: 1.5 bytes a
    // pixel to copy through the pipe instead of 4, and the same conversion the encoder would
    // make (capture_bench). Lossless video takes RGBA. A custom command gets RGBA unless this is
    // set (tests).
    bool pipeYuv420 = false;
    // H.264 through libx264. ultrafast at crf 14 scores at least the PSNR and SSIM of medium at
    // crf 18 on the show's frames for about a third of the encoder's CPU time (bench/capture_quality.sh),
    // which matters because the encoder shares the cores with the rasteriser; the files are larger.
    std::string preset = "ultrafast";
    int crf = 14;
    // One encoder thread: the rasteriser already keeps both cores busy, and x264's frame threads
    // only add work there (capture_bench: wall ratio 1.49 with the encoder's own choice, 1.27
    // with one thread, on the same frames). One thread still encodes far faster than the show renders.
    int threads = 1;  // encoder threads; 0 lets the encoder choose
    // How much lower the encoder's scheduling priority is than this process's. The encoder
    // consumes a queue of frames and can wait; at the lowest priority it takes the moments the
    // rasteriser leaves rather than a core in the middle of a frame. Over the whole show
    // (capture_bench --pieces 5) the capture ratio at 400x300 is 1.065 to 1.113 at 19 against
    // 1.097 to 1.141 at 10; at 800x600 and 1920x1080 the two are within a percent. The price is
    // paid only when busy programs share this program's scheduling group (started from the same
    // terminal session): the encoder then gets little of the machine and the capture slows down
    // (two busy loops of the same session: 3.1 to 3.5 times the rendering at 19, 1.3 to 2.4 at 10).
    // Programs of other sessions, such as another terminal or the desktop's, leave it alone.
    int nice = 19;
    int stallSeconds = 30;  // an encoder that takes no data, or does not finish, for this long is given up
    // The whole encoder command instead of ffmpeg's (tests); it reads raw RGBA frames on its
    // standard input and writes whatever it likes.
    std::vector<std::string> command;
};

// Whether path ends in the extension (".mkv"), letters compared without regard to case.
bool VideoPathHasExtension(const std::string& path, const char* extension);

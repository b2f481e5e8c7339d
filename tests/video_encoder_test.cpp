// The video encoder pipe: frames reach the encoder whole and in order, and an encoder that cannot
// start, exits early, fails, stops reading or never finishes is reported without hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/encoder_caught_up.h"
#include "system/process.h"
#include "video/video_encoder.h"

namespace {

std::string TempPath(const char* name) {
    return ::testing::TempDir() + "video_encoder_test_" + std::to_string(SystemOwnProcessId()) + "_" + name;
}

VideoEncoderSettings Fake(std::vector<std::string> command, int width = 4, int height = 2) {
    VideoEncoderSettings s;
    s.width = width;
    s.height = height;
    s.stallSeconds = 1;
    s.command = std::move(command);
    return s;
}

// Submits up to count frames, frame k filled with the byte k; returns how many were taken.
int SubmitFrames(int count, size_t frameBytes) {
    for (int k = 0; k < count; ++k) {
        unsigned char* frame = NextVideoFrame();
        if (!frame) return k;
        std::fill(frame, frame + frameBytes, static_cast<unsigned char>(k));
        if (!SubmitVideoFrame()) return k;
    }
    return count;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(VideoEncoder, FramesReachTheEncoderWholeAndInOrder) {
    const std::string out = TempPath("frames.raw");
    ASSERT_TRUE(OpenVideoEncoder(out, Fake({"sh", "-c", "cat > '" + out + "'"}))) << VideoEncoderError();
    EXPECT_EQ(SubmitFrames(10, 4 * 2 * 4), 10);
    ASSERT_TRUE(CloseVideoEncoder()) << VideoEncoderError();
    EXPECT_EQ(VideoFramesWritten(), 10);
    std::ifstream file(out, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 10u * 32u);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], i / 32) << "byte " << i;
    std::remove(out.c_str());
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
}

// Waiting for the encoder to catch up (how the capture benchmark times pieces of one video) returns
// only once the encoder has taken every frame so far, and leaves it open for more; an encoder that
// has gone is not waited for, and its failure is still reported when the video is closed.
TEST(VideoEncoder, CatchingUpLeavesNothingPendingAndKeepsFailuresForClose) {
    const std::string out = TempPath("caught-up.raw");
    const size_t frameBytes = 64 * 48 * 4;
    // exec: the encoder process is the one that reads, whose state can be watched.
    ASSERT_TRUE(OpenVideoEncoder(out, Fake({"sh", "-c", "exec cat > '" + out + "'"}, 64, 48)))
        << VideoEncoderError();
    EXPECT_EQ(SubmitFrames(10, frameBytes), 10);
    ASSERT_TRUE(WaitVideoEncoderCaughtUp(1)) << VideoEncoderError();
    EXPECT_EQ(VideoFramesWritten(), 10);
    EXPECT_EQ(ReadFile(out).size(), 10 * frameBytes);
    EXPECT_EQ(SubmitFrames(5, frameBytes), 5);
    ASSERT_TRUE(CloseVideoEncoder()) << VideoEncoderError();
    EXPECT_EQ(ReadFile(out).size(), 15 * frameBytes);
    std::remove(out.c_str());

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(OpenVideoEncoder(TempPath("unused"), Fake({"sh", "-c", "exit 3"}, 800, 600)));
    SubmitFrames(3, 800 * 600 * 4);
    EXPECT_FALSE(WaitVideoEncoderCaughtUp(1));
    EXPECT_FALSE(CloseVideoEncoder());
    EXPECT_NE(std::string(VideoEncoderError()).find("exited before the end"), std::string::npos)
        << VideoEncoderError();
    EXPECT_LT(Seconds(start), 10.0);
}

// Frames converted on the way to the pipe are the bytes ffmpeg's own conversion to BT.709 studio
// range 4:2:0 makes of them, which is what the H.264 encoder took before the frames came converted.
TEST(VideoEncoder, FramesConvertedForThePipeAreTheConversionFfmpegMakes) {
    const int width = 64, height = 48;
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>((x * y) % 256);
            p[2] = static_cast<unsigned char>(255 - y * 5);
            p[3] = 255;
        }
    const std::string piped = TempPath("piped.yuv"), source = TempPath("frame.rgba"),
                      reference = TempPath("reference.yuv");
    VideoEncoderSettings settings = Fake({"sh", "-c", "cat > '" + piped + "'"}, width, height);
    settings.pipeYuv420 = true;
    ASSERT_TRUE(OpenVideoEncoder(piped, settings)) << VideoEncoderError();
    unsigned char* frame = NextVideoFrame();
    ASSERT_NE(frame, nullptr);
    std::copy(rgba.begin(), rgba.end(), frame);
    ASSERT_TRUE(SubmitVideoFrame());
    ASSERT_TRUE(CloseVideoEncoder()) << VideoEncoderError();

    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(rgba.data()), long(rgba.size()));
    const std::string convert =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt rgba -s " +
        std::to_string(width) + "x" + std::to_string(height) + " -i '" + source +
        "' -vf scale=out_color_matrix=bt709:out_range=tv -pix_fmt yuv420p -f rawvideo '" + reference + "'";
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    const std::vector<unsigned char> ours = ReadFile(piped), theirs = ReadFile(reference);
    ASSERT_EQ(ours.size(), size_t(width) * height * 3 / 2);
    EXPECT_TRUE(ours == theirs);
    for (const std::string& path : {piped, source, reference}) std::remove(path.c_str());
}

// With an encoder that reads slowly the ring fills up, and the caller converts and writes frames
// itself while the writer is held up in the pipe. Every frame must still arrive whole, converted
// and in order: frame k is grey level 20k, so its luma is one value that rises with k.
TEST(VideoEncoder, FramesConvertedByTheCallerAndTheWriterArriveInOrder) {
    const int width = 800, height = 600, count = 12;  // a frame as Y'CbCr is most of the pipe
    const size_t lumaBytes = size_t(width) * height, frameBytes = lumaBytes * 3 / 2;
    const std::string out = TempPath("slow.yuv");
    VideoEncoderSettings settings = Fake({"sh", "-c", "sleep 1; cat > '" + out + "'"}, width, height);
    settings.stallSeconds = 10;
    settings.pipeYuv420 = true;
    ASSERT_TRUE(OpenVideoEncoder(out, settings)) << VideoEncoderError();
    for (int k = 0; k < count; ++k) {
        unsigned char* frame = NextVideoFrame();
        ASSERT_NE(frame, nullptr) << VideoEncoderError();
        for (size_t i = 0; i < size_t(width) * height * 4; i += 4) {
            frame[i] = frame[i + 1] = frame[i + 2] = static_cast<unsigned char>(20 * k);
            frame[i + 3] = 255;
        }
        ASSERT_TRUE(SubmitVideoFrame());
    }
    ASSERT_TRUE(CloseVideoEncoder()) << VideoEncoderError();
    const std::vector<unsigned char> bytes = ReadFile(out);
    ASSERT_EQ(bytes.size(), frameBytes * count);
    int lastLuma = -1;
    for (int k = 0; k < count; ++k) {
        const unsigned char* frame = bytes.data() + frameBytes * k;
        for (size_t i = 1; i < lumaBytes; ++i)
            ASSERT_EQ(frame[i], frame[0]) << "frame " << k << " byte " << i;
        for (size_t i = lumaBytes; i < frameBytes; ++i)
            ASSERT_EQ(frame[i], 128) << "frame " << k << " byte " << i;
        EXPECT_GT(frame[0], lastLuma) << "frame " << k;
        lastLuma = frame[0];
    }
    std::remove(out.c_str());
}

struct FailingCase {
    const char* name;
    std::vector<std::string> command;
    int width, height;
    const char* message;  // part of VideoEncoderError()
};

// Frames of 800x600 do not fit in the pipe, frames of 4x2 do: an encoder that leaves is seen both
// while writing and when the input ends.
const FailingCase FailingCases[] = {
    {"exits while frames are written",
     {"sh", "-c", "head -c 1000 >/dev/null"},
     800,
     600,
     "exited before the end"},
    {"exits with its input in the pipe", {"sh", "-c", "exit 0"}, 4, 2, "exited before the end"},
    {"reads everything and fails", {"sh", "-c", "cat >/dev/null; exit 3"}, 4, 2, "exit status 3"},
    {"stops reading", {"sleep", "30"}, 800, 600, "stopped reading"},
    {"reads everything and never ends", {"sh", "-c", "cat >/dev/null; sleep 30"}, 4, 2, "did not finish"},
};

TEST(VideoEncoder, FailingEncodersAreReportedWithoutHanging) {
    for (const FailingCase& c : FailingCases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(OpenVideoEncoder(TempPath("unused"), Fake(c.command, c.width, c.height)))
            << VideoEncoderError();
        SubmitFrames(20, static_cast<size_t>(c.width) * c.height * 4);
        EXPECT_FALSE(CloseVideoEncoder());
        EXPECT_NE(std::string(VideoEncoderError()).find(c.message), std::string::npos) << VideoEncoderError();
        EXPECT_LT(Seconds(start), 15.0) << "the 30 s encoders are not waited for";
    }
}

TEST(VideoEncoder, BadSettingsAndMissingEncoderAreRefused) {
    EXPECT_FALSE(OpenVideoEncoder(TempPath("unused"), Fake({"no-such-encoder-program"})));
    EXPECT_NE(std::string(VideoEncoderError()).find("cannot run no-such-encoder-program"), std::string::npos);
    EXPECT_FALSE(OpenVideoEncoder(TempPath("unused"), Fake({"cat"}, 5, 2)));  // odd width
    EXPECT_FALSE(NextVideoFrame());
    EXPECT_FALSE(SubmitVideoFrame());
}

TEST(VideoEncoder, AbortStopsAnEncoderThatDoesNotRead) {
    const auto start = std::chrono::steady_clock::now();
    VideoEncoderSettings s = Fake({"sleep", "30"}, 800, 600);
    s.stallSeconds = 30;
    ASSERT_TRUE(OpenVideoEncoder(TempPath("unused"), s));
    EXPECT_EQ(SubmitFrames(3, 800 * 600 * 4), 3);  // the ring takes them; the pipe does not
    AbortVideoEncoder();
    EXPECT_LT(Seconds(start), 10.0);
    // A new encoder can be opened afterwards.
    const std::string out = TempPath("after-abort.raw");
    ASSERT_TRUE(OpenVideoEncoder(out, Fake({"sh", "-c", "cat > '" + out + "'"})));
    EXPECT_EQ(SubmitFrames(2, 32), 2);
    EXPECT_TRUE(CloseVideoEncoder()) << VideoEncoderError();
    std::remove(out.c_str());
}

TEST(VideoEncoder, FfmpegEncodesAFewFrames) {
    const std::string out = TempPath("tiny.mp4");
    VideoEncoderSettings s;
    s.width = 64;
    s.height = 48;
    s.preset = "ultrafast";
    ASSERT_TRUE(OpenVideoEncoder(out, s)) << VideoEncoderError();
    EXPECT_EQ(SubmitFrames(5, 64 * 48 * 4), 5);
    ASSERT_TRUE(CloseVideoEncoder()) << VideoEncoderError();
    std::ifstream file(out, std::ios::binary | std::ios::ate);
    EXPECT_GT(static_cast<long long>(file.tellg()), 0);
    std::remove(out.c_str());
}

}  // namespace

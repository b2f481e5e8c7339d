// The show against its committed reference frames (tests/reference/, made by
// scripts/make-reference-frames.sh): the frame drawn now at each instant of
// tests/reference/instants.txt, as demo-render --at draws it, is compared with the picture there.
// The band between the bars is held to the limits the web build's frames are held to (PSNR and
// SSIM of the luma), which every renderer the show runs on meets; the rows the bars cover must be
// as black as the reference's. Every instant's figures are printed, and each instant that differs
// is written beside its reference into one picture (actual on the left) in the folder named.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/playthrough.h"
#include "app/png_writer.h"
#include "common/band.h"
#include "common/canvas.h"
#include "platform/platform.h"
#include "runtime/png_decode.h"
#include "support/image_compare.h"
#include "support/show_frames.h"

namespace {

const char* const ReferenceFolder = "tests/reference";
// The web build's limits (tests/web/frames.test.js): Chromium's SwiftShader against Mesa's
// llvmpipe measured 31.8 dB and 0.977 at the lowest. A card swapped for another read 12.5 dB, the
// ring tunnel's glow turned round 24.8 dB.
const double MinPsnrDb = 30.0;
const double MinSsim = 0.95;
// Outside the band the bars leave nothing lit on any renderer; a level or two is allowed for a
// renderer that rounds the black differently.
const int MostOutsideLevels = 2;

struct Instant {
    int ms;
    std::string what;
};

std::vector<Instant> ReadInstants() {
    std::vector<Instant> instants;
    std::ifstream file(std::string(ReferenceFolder) + "/instants.txt");
    std::string line;
    while (std::getline(file, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        Instant instant;
        if (!(fields >> instant.ms)) continue;
        std::getline(fields >> std::ws, instant.what);
        instants.push_back(instant);
    }
    return instants;
}

// The reference frame as RGBA, top row first; empty when it cannot be read (message says why).
std::vector<unsigned char> ReadReference(int ms, int* width, int* height, std::string* message) {
    const std::string path = std::string(ReferenceFolder) + "/frame_" + std::to_string(ms) + ".png";
    PngPicture picture;
    char why[256] = "";
    if (ReadPngFile(path.c_str(), &picture, why, sizeof why) != PngReadOk) {
        *message = path + ": cannot be read " + why;
        return {};
    }
    std::vector<unsigned char> rgba(size_t(picture.width) * picture.height * 4, 255);
    for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i)
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = picture.pixels[i * picture.channels + c];
    *width = picture.width;
    *height = picture.height;
    FreePngPicture(&picture);
    return rgba;
}

// Pixels outside the band whose colour differs from the reference's by more than the allowance.
int OutsideDifferences(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width,
                       int height) {
    const RowSpan band = BandRows(height);
    int count = 0;
    for (int y = 0; y < height; ++y) {
        if (y >= band.first && y < band.end) continue;
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * width + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[i + c]) - int(b[i + c])) > MostOutsideLevels) {
                    ++count;
                    break;
                }
        }
    }
    return count;
}

// The actual frame on the left, the reference on the right.
bool WriteSideBySide(const std::string& path, const std::vector<unsigned char>& actual,
                     const std::vector<unsigned char>& expected, int width, int height) {
    std::vector<unsigned char> both(size_t(width) * 2 * height * 4);
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::copy_n(actual.begin() + long(y * row), row, both.begin() + long(y * row * 2));
        std::copy_n(expected.begin() + long(y * row), row, both.begin() + long(y * row * 2 + row));
    }
    return WriteRgbPng(path.c_str(), both.data(), width * 2, height);
}

std::string OutputFolder() {
    const char* chosen = std::getenv("ZUV_REFERENCE_OUT");
    return chosen && *chosen ? chosen : ZUV_REFERENCE_OUT_DEFAULT;
}

}  // namespace

TEST(ReferenceFrames, TheShowDrawsItsReferenceFrames) {
    const std::vector<Instant> instants = ReadInstants();
    ASSERT_GE(instants.size(), 12u) << ReferenceFolder << "/instants.txt is missing or short";
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    std::vector<int> times;
    for (const Instant& instant : instants) times.push_back(instant.ms);
    std::vector<std::vector<unsigned char>> frames;
    ASSERT_TRUE(RenderShowInstants(times, PlaythroughFps, [&](int, bool) {
        frames.push_back(ReadShowCanvas());
        return true;
    }));
    ASSERT_EQ(frames.size(), instants.size());  // drawn in ascending order, as the list is

    const std::string out = OutputFolder();
    bool madeFolder = false;
    std::printf("%8s  %-26s %10s %8s %9s\n", "instant", "what", "band PSNR", "SSIM", "outside");
    int failed = 0;
    for (size_t i = 0; i < instants.size(); ++i) {
        const Instant& instant = instants[i];
        int width = 0, height = 0;
        std::string message;
        const std::vector<unsigned char> expected = ReadReference(instant.ms, &width, &height, &message);
        if (expected.empty()) {
            ADD_FAILURE() << message << " (scripts/make-reference-frames.sh draws it)";
            ++failed;
            continue;
        }
        const std::vector<unsigned char>& actual = frames[i];
        if (width != CurrentCanvas.width || height != CurrentCanvas.height) {
            ADD_FAILURE() << instant.ms << " ms: the reference is " << width << "x" << height
                          << ", the canvas " << CurrentCanvas.width << "x" << CurrentCanvas.height;
            ++failed;
            continue;
        }
        const RowSpan band = BandRows(height);
        const Picture a = RowsOf(LumaOf(actual, width, height), band.first, band.end - band.first);
        const Picture b = RowsOf(LumaOf(expected, width, height), band.first, band.end - band.first);
        const double psnr = Psnr(a, b), ssim = MeanSsim(a, b);
        const int outside = OutsideDifferences(actual, expected, width, height);
        const bool within = psnr >= MinPsnrDb && ssim >= MinSsim && outside == 0;
        std::printf("%8d  %-26s %7.2f dB %8.4f %9d%s\n", instant.ms, instant.what.c_str(), psnr, ssim,
                    outside, within ? "" : "  DIFFERS");
        if (within) continue;
        ++failed;
        std::string written;
        std::error_code error;
        if (!madeFolder) madeFolder = std::filesystem::create_directories(out, error) || !error;
        const std::string path = out + "/frame_" + std::to_string(instant.ms) + "_actual_expected.png";
        if (madeFolder && WriteSideBySide(path, actual, expected, width, height)) written = " (" + path + ")";
        char figures[160];
        std::snprintf(figures, sizeof figures, "band PSNR %.2f dB (at least %.0f), SSIM %.4f (at least %.2f)",
                      psnr, MinPsnrDb, ssim, MinSsim);
        ADD_FAILURE() << instant.ms << " ms (" << instant.what << "): " << figures << ", " << outside
                      << " pixels lit outside the band" << written;
    }
    if (failed > 0)
        std::printf(
            "%d of %zu instants differ from tests/reference/; each is written beside its reference "
            "(actual on the left) in %s. A change meant to change the picture makes them again with "
            "scripts/make-reference-frames.sh.\n",
            failed, instants.size(), out.c_str());
}

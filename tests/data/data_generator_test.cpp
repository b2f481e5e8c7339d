// The data generator is deterministic: two runs give the same bytes, and those are the bytes
// committed under data/.
//
// The comparison with the committed files holds only with the library and font versions they were
// made with (Debian 12): FreeType and the DejaVu fonts draw the lettering, libpng and zlib write
// the pictures, LAME encodes the soundtrack. Another version of any of them may change bytes (not
// the show); the test then names the first file and byte that differ. Two runs must agree anyway.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const DataFiles[] = {
    "music/track.mp3",       "3d/torus.obj",        "3d/spikeball.obj",    "3d/landskap.obj",
    "3d/twister.obj",        "textures/ball.png",   "textures/tunnl.png",  "textures/zuv.png",
    "textures/quillo.png",   "textures/marnet.png", "textures/dobrix.png", "textures/greet1.png",
    "textures/greet2.png",   "textures/greet3.png", "textures/greet4.png", "textures/greet5.png",
    "textures/greet6.png",   "textures/greet7.png", "textures/greet8.png", "textures/particle.png",
    "textures/demoname.png", "textures/pelwin.png", "textures/spike.png",  "textures/credits.png",
    "textures/destroy.png",  "textures/ring.png",
};

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty when a and b are equal, else where they first differ.
std::string FirstDifference(const std::vector<char>& a, const std::vector<char>& b) {
    size_t common = std::min(a.size(), b.size());
    size_t at = std::mismatch(a.begin(), a.begin() + common, b.begin()).first - a.begin();
    if (at == common && a.size() == b.size()) return "";
    return "byte " + std::to_string(at) + " (sizes " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + ")";
}

// Runs the generator into a fresh folder under the system's temporary directory.
fs::path RunGenerator(const std::string& tag) {
    fs::path dir = fs::temp_directory_path() / ("makedata-test-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string command = std::string("'") + MAKEDATA_PATH + "' '" + dir.string() + "'";
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return dir;
}

TEST(DataGenerator, TwoRunsGiveTheCommittedBytes) {
    fs::path first = RunGenerator("a");
    fs::path second = RunGenerator("b");
    size_t generated = 0;
    for (const fs::path& dir : {first, second}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && dir == first) ++generated;
    }
    EXPECT_EQ(generated, std::size(DataFiles)) << "the generator writes files the show does not read";
    // One message per comparison: how many files differ, and the first of them with its first
    // differing byte.
    std::string firstRunDiff, committedDiff;
    int runDiffs = 0, committedDiffs = 0;
    for (const char* name : DataFiles) {
        std::vector<char> a = ReadAll(first / name), b = ReadAll(second / name);
        ASSERT_FALSE(a.empty()) << name << " was not written";
        std::string diff = FirstDifference(a, b);
        if (!diff.empty() && runDiffs++ == 0) firstRunDiff = std::string(name) + " at " + diff;
        diff = FirstDifference(a, ReadAll(fs::path("data") / name));
        if (!diff.empty() && committedDiffs++ == 0) committedDiff = std::string(name) + " at " + diff;
    }
    EXPECT_EQ(runDiffs, 0) << "two runs differ in " << runDiffs << " files, first " << firstRunDiff;
    EXPECT_EQ(committedDiffs, 0) << committedDiffs << " files differ from the committed data, first "
                                 << committedDiff
                                 << " (another FreeType, DejaVu, libpng, zlib or LAME version than "
                                    "the data was made with? else rerun makedata data)";
    fs::remove_all(first);
    fs::remove_all(second);
}

}  // namespace

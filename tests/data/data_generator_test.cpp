// The data generator is deterministic: two runs give the same bytes, and those are the bytes
// committed under data/.
#include <gtest/gtest.h>
#include <unistd.h>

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
    "music/track.mp3",     "3d/torus.obj",         "3d/spikeball.obj",     "3d/landskap.obj",
    "3d/twister.obj",      "textures/ball.png",    "textures/tunnl.png",   "textures/zuv.png",
    "textures/quillo.png", "textures/marnet.png",  "textures/dobrix.png",  "textures/greet1.png",
    "textures/greet2.png", "textures/greet3.png",  "textures/greet4.png",  "textures/greet5.png",
    "textures/greet6.png", "textures/greet7.png",  "textures/greet8.png",  "textures/particle.png",
    "textures/demoname.png", "textures/pelwin.png", "textures/spike.png",  "textures/credits.png",
    "textures/destroy.png", "textures/ring.png",
};

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    for (const char* name : DataFiles) {
        std::vector<char> a = ReadAll(first / name), b = ReadAll(second / name);
        ASSERT_FALSE(a.empty()) << name << " was not written";
        EXPECT_TRUE(a == b) << name << " differs between two runs";
        std::vector<char> committed = ReadAll(fs::path("data") / name);
        EXPECT_TRUE(a == committed) << name << " differs from the committed file: rerun makedata data";
    }
    fs::remove_all(first);
    fs::remove_all(second);
}

}  // namespace

#include "bench/encoder_caught_up.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "system/process.h"
#include "video/video_encoder.h"

namespace {

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether every thread of the process is asleep (waiting for input, once its pipe is empty).
bool ProcessAsleep(long long pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (directory == nullptr) return false;
    bool asleep = true;
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        char line[512] = {};
        FILE* stat = std::fopen((tasks + "/" + entry->d_name + "/stat").c_str(), "r");
        if (stat == nullptr) continue;  // the thread has ended
        const size_t n = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[n] = 0;
        // pid (name) state ...: the name may hold anything, so the state follows the last ')'.
        const char* close = std::strrchr(line, ')');
        if (close == nullptr || close[1] != ' ' || close[2] != 'S') {
            asleep = false;
            break;
        }
    }
    closedir(directory);
    return asleep;
}

}  // namespace

bool WaitVideoEncoderCaughtUp(double giveUpSeconds) {
    SystemProcess* encoder = VideoEncoderProcess();
    if (encoder == nullptr || !DrainVideoFrames()) return false;
    const double since = NowSeconds();
    int asleepTwice = 0;  // a thread between two reads can look asleep for a moment
    for (;;) {
        size_t left = 0;
        if (!SystemProcessInputPending(encoder, &left)) return false;
        asleepTwice = left == 0 && ProcessAsleep(SystemProcessId(encoder)) ? asleepTwice + 1 : 0;
        if (asleepTwice == 2) return true;
        if (SystemProcessEnded(encoder)) return false;
        if (NowSeconds() - since > giveUpSeconds) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

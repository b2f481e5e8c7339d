// The delivered soundtrack against the show's own timeline (SceneSchedule): every cut a hit point,
// the bass drum on the beat table, a silent end inside the show, loudness and true peak in range.
//
// ZUV_DATA_DIR overrides the data folder (default: data, relative to the source tree).
#include <gtest/gtest.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio_checks.h"
#include "common/demo_types.h"
#include "scenes/timeline.h"

namespace {

std::string TrackPath() {
    const char* dir = std::getenv("ZUV_DATA_DIR");
    return std::string(dir && *dir ? dir : "data") + "/music/track.mp3";
}

const DecodedTrack& Track() {
    static DecodedTrack track = DecodeTrack(TrackPath());
    return track;
}

// The cuts: where each scene after the first starts.
std::vector<double> CutsMs() {
    std::vector<double> cuts;
    for (int i = 1; i < SceneScheduleCount; ++i) cuts.push_back(SceneSchedule[i].startMs);
    return cuts;
}

constexpr double BeatMs = 400.0;  // the beat table's 150 beats a minute

// Spectral flux: per hop of 32 frames, the sum over the bins of a 256-frame Hann window of the
// rise in log magnitude from the hop before; time of each value = its window's centre.
struct Flux {
    std::vector<double> value, ms;
};

Flux SpectralFlux(const DecodedTrack& track) {
    const int window = 256, hop = 32, bins = window / 2 + 1;
    Flux flux;
    std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, void (*)(void*)> plan(
        kiss_fftr_alloc(window, 0, nullptr, nullptr), kiss_fftr_free);
    std::vector<float> frame(window);
    std::vector<kiss_fft_cpx> spectrum(bins);
    std::vector<double> previous(bins, 0.0);
    const double pi = 3.14159265358979323846;
    for (size_t start = 0; start + window <= track.left.size(); start += hop) {
        for (int n = 0; n < window; ++n) {
            double hann = 0.5 - 0.5 * std::cos(2.0 * pi * n / window);
            frame[n] = float(0.5 * (track.left[start + n] + track.right[start + n]) * hann);
        }
        kiss_fftr(plan.get(), frame.data(), spectrum.data());
        double rise = 0.0;
        for (int k = 0; k < bins; ++k) {
            double magnitude = std::log1p(100.0 * std::hypot(spectrum[k].r, spectrum[k].i));
            if (start > 0) rise += std::max(0.0, magnitude - previous[k]);
            previous[k] = magnitude;
        }
        flux.value.push_back(rise);
        flux.ms.push_back(1000.0 * (start + window / 2.0) / track.rate);
    }
    return flux;
}

// The strongest onset in [fromMs, toMs): its time and strength.
std::pair<double, double> StrongestOnset(const Flux& flux, double fromMs, double toMs) {
    double best = -1.0, at = 0.0;
    for (size_t i = 0; i < flux.value.size(); ++i) {
        if (flux.ms[i] >= fromMs && flux.ms[i] < toMs && flux.value[i] > best) {
            best = flux.value[i];
            at = flux.ms[i];
        }
    }
    return {at, best};
}

double RmsDb(const DecodedTrack& track, double fromMs, double toMs) {
    size_t from = size_t(fromMs * track.rate / 1000.0), to = size_t(toMs * track.rate / 1000.0);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += 0.5 * (track.left[i] * track.left[i] + track.right[i] * track.right[i]);
    return 10.0 * std::log10(std::max(sum / double(to - from), 1e-30));
}

// Every cut is a hit point: the strongest onset within 150 ms of the cut lies within 25 ms of it,
// and it stands out from the beats (stronger than the median onset on a beat of the track).
TEST(DataSoundtrack, EveryCutIsAHitPoint) {
    const DecodedTrack& track = Track();
    ASSERT_TRUE(track.error.empty()) << track.error;
    const Flux flux = SpectralFlux(track);
    std::vector<double> onBeats;
    for (double beat = BeatMs; beat < ShowEndMs - 3000; beat += BeatMs)
        onBeats.push_back(StrongestOnset(flux, beat - 30.0, beat + 30.0).second);
    std::nth_element(onBeats.begin(), onBeats.begin() + onBeats.size() / 2, onBeats.end());
    const double typical = onBeats[onBeats.size() / 2];
    std::printf("cut (ms)   scene  onset (ms)  offset (ms)  strength (x a beat's)\n");
    for (size_t i = 0; i < CutsMs().size(); ++i) {
        const double cut = CutsMs()[i];
        auto [at, strength] = StrongestOnset(flux, cut - 150.0, cut + 150.0);
        std::printf("%9.0f  %5zu  %10.1f  %+11.1f  %6.2f\n", cut, i + 1, at, at - cut, strength / typical);
        EXPECT_LE(std::fabs(at - cut), 25.0) << "no hit on the cut at " << cut << " ms";
        EXPECT_GT(strength, typical) << "the hit on the cut at " << cut << " ms is weaker than a beat";
    }
}

// The show's beat tracker assumes beat i at 400 * i ms of the decoded stream. Whatever reads as a
// bass drum (the band below 70 Hz, under every bass note) is on a beat or on a cut (the impact of
// a hit point) within 5 ms; where the show drives (the scenes after the intro, up to the last
// chord) every beat has one, but for the beats the hit of a cut between beats stands for.
TEST(DataSoundtrack, BassDrumOnsetsSitOnTheBeatTableOrTheCuts) {
    const DecodedTrack& track = Track();
    ASSERT_TRUE(track.error.empty()) << track.error;
    std::vector<double> onsets = FindKickOnsets(track, 70.0);
    ASSERT_FALSE(onsets.empty());
    const std::vector<double> cuts = CutsMs();
    double worst = 0.0;
    std::map<long, double> byBeat;
    for (double ms : onsets) {
        long beat = std::lround(ms / BeatMs);
        double offset = ms - BeatMs * beat;
        double toCut = 1e9;
        for (double cut : cuts) toCut = std::min(toCut, std::fabs(ms - cut));
        if (toCut <= 5.0) continue;
        worst = std::max(worst, std::fabs(offset));
        EXPECT_LE(std::fabs(offset), 5.0) << "hit at " << ms << " ms is off the beat table";
        byBeat[beat] = offset;
    }
    int missing = 0;
    const double lastChordMs = ShowEndMs - 2300.0;
    for (long beat = 0; beat * BeatMs < lastChordMs; ++beat) {
        const double ms = beat * BeatMs;
        bool driving = false, nearCut = false;
        for (int s = 1; s < SceneScheduleCount; ++s) {
            // The greetings over the ribbons (the one calm scene) go without.
            if (s != 3 && ms > SceneSchedule[s].startMs && ms < SceneSchedule[s].endMs) driving = true;
            const double cut = SceneSchedule[s].startMs;
            if (ms >= cut - 150.0 && ms <= cut + 300.0) nearCut = true;
        }
        if (driving && !nearCut && !byBeat.count(beat)) {
            ++missing;
            ADD_FAILURE() << "no bass drum at beat " << beat << " (" << ms << " ms)";
        }
    }
    std::printf("%zu onsets, largest offset from the beat table %.2f ms, %d driving beats missing\n",
                onsets.size(), worst, missing);
}

// The last chord rings out inside the show: its last 300 ms below -40 dBFS, the sample where the
// show stops (122.3 s) at zero, no click.
TEST(DataSoundtrack, EndsInSilenceBeforeTheShowDoes) {
    const DecodedTrack& track = Track();
    ASSERT_TRUE(track.error.empty()) << track.error;
    const double endMs = ShowEndMs;
    double tail = RmsDb(track, endMs - 300.0, endMs);
    size_t at = size_t(endMs * track.rate / 1000.0);
    float sample = std::max(std::fabs(track.left[at]), std::fabs(track.right[at]));
    double lastSecond = RmsDb(track, endMs - 2300.0, endMs - 1300.0);
    std::printf("the last chord: %.1f dBFS RMS; the show's last 300 ms: %.1f dBFS RMS; at %.1f s: %.6f\n",
                lastSecond, tail, endMs / 1000.0, sample);
    EXPECT_LT(tail, -40.0);
    EXPECT_LT(sample, 0.001f);
    EXPECT_GT(lastSecond, -30.0) << "the last chord should still be heard";
}

// Loudness over the show (0 to 122.3 s) as ffmpeg's EBU R 128 meter reads it: integrated -12 to
// -9 LUFS, a loudness range of 6 LU or more (the show's quiet parts are quiet), true peak at most
// -1 dBTP.
TEST(DataSoundtrack, LoudnessAndTruePeakInRange) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    std::string command = "ffmpeg -nostats -hide_banner -i '" + TrackPath() +
                          "' -af atrim=0:" + std::to_string(ShowEndMs / 1000.0) +
                          ",ebur128=peak=true -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    const size_t summary = out.rfind("Summary:");
    ASSERT_NE(summary, std::string::npos) << "no loudness summary from ffmpeg";
    auto value = [&](const std::string& name) {
        size_t at = out.find(name + ":", summary);
        return at == std::string::npos ? NAN : std::atof(out.c_str() + at + name.size() + 1);
    };
    double integrated = value("I"), range = value("LRA"), truePeak = value("Peak");
    std::printf("integrated %.1f LUFS, loudness range %.1f LU, true peak %.1f dBTP\n", integrated, range,
                truePeak);
    EXPECT_GE(integrated, -12.0);
    EXPECT_LE(integrated, -9.0);
    EXPECT_GE(range, 6.0);
    EXPECT_LE(truePeak, -1.0);
}

}  // namespace

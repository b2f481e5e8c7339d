// Sound layer on generated MP3 fixtures: decoding, positions on every output, the spectrum.
#include "platform/sound.h"

#include "support/mp3_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> SineMp3(double hz, double seconds, int channels = 2, int rate = 44100) {
    std::vector<int16_t> pcm;
    AppendSine(&pcm, channels, rate, hz, 0.5, seconds);
    return EncodeMp3(pcm, channels, rate);
}

using WallClock = std::chrono::steady_clock;

double WallMs(WallClock::time_point since) {
    return std::chrono::duration<double, std::milli>(WallClock::now() - since).count();
}

// The wall-clock instants just before and just after an action that starts a clock.
struct Instant {
    WallClock::time_point before, after;
};

template <typename Action>
Instant Timed(Action action) {
    Instant instant;
    instant.before = WallClock::now();
    action();
    instant.after = WallClock::now();
    return instant;
}

// The stream's clock reads baseMs plus the wall time since `since`, within the tolerance,
// however the test thread was held up around either instant. Returns the position.
int ExpectClockFollows(int stream, double baseMs, const Instant& since, double toleranceMs = 30.0) {
    const WallClock::time_point before = WallClock::now();
    const int position = SoundStreamGetTime(stream);
    const WallClock::time_point after = WallClock::now();
    const double low = baseMs + std::chrono::duration<double, std::milli>(before - since.after).count();
    const double high = baseMs + std::chrono::duration<double, std::milli>(after - since.before).count();
    EXPECT_GE(position, low - toleranceMs);
    EXPECT_LE(position, high + toleranceMs);
    return position;
}

// Holds what the sound layer writes on stderr while it lives, and writes it out after all if the
// test has failed by then (an ASSERT returning early included), so that a rare failure keeps the
// layer's own messages.
struct KeptStderr {
    KeptStderr() { ::testing::internal::CaptureStderr(); }
    ~KeptStderr() {
        const std::string text = ::testing::internal::GetCapturedStderr();
        if (::testing::Test::HasFailure() && !text.empty())
            std::fprintf(stderr, "--- the sound layer's messages meanwhile:\n%s---\n", text.c_str());
    }
};

struct SoundTest : ::testing::Test {
    void TearDown() override { SoundClose(); }
};

// The spectrum as the show reads it at 44.1 kHz: the peak of four windows 220 frames apart.
const float* ShowSpectrum() { return SoundGetSpectrum(4, 220); }

struct DecodeCase {
    const char* name;
    int channels;
    int rate;
};

TEST_F(SoundTest, DecodedLengthMatchesTheEncodedPcmForEachInputFormat) {
    // Gapless decoding: the encoder's delay and padding are gone, so 3 s of PCM decode to 3 s.
    const DecodeCase cases[] = {{"stereo 44.1 kHz", 2, 44100},
                                {"mono 44.1 kHz", 1, 44100},
                                {"stereo 22.05 kHz", 2, 22050},
                                {"stereo 48 kHz", 2, 48000}};
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundInit(SoundOutputManual, 44100);
        const std::vector<unsigned char> mp3 = SineMp3(440.0, 3.0, c.channels, c.rate);
        ASSERT_FALSE(mp3.empty());
        const int stream = SoundStreamOpen(mp3.data(), mp3.size());
        ASSERT_GT(stream, 0);
        EXPECT_NEAR(SoundStreamLength(stream), 3000, 2);
        SoundClose();
    }
}

TEST_F(SoundTest, TheMixRateIsTheOneAskedForAndTracksDecodeToIt) {
    struct RateCase {
        int asked, used;
    };
    const RateCase cases[] = {{44100, 44100}, {48000, 48000}, {22050, 22050}, {5, 44100}, {500000, 44100}};
    const std::vector<unsigned char> mp3 = SineMp3(440.0, 1.0);
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.asked);
        SoundInit(SoundOutputManual, c.asked);
        EXPECT_EQ(SoundMixRate(), c.used);
        const int stream = SoundStreamOpen(mp3.data(), mp3.size());
        ASSERT_GT(stream, 0);
        EXPECT_NEAR(SoundStreamLength(stream), 1000, 2);
        SoundStreamSetTime(stream, 777);
        EXPECT_EQ(SoundStreamGetTime(stream), 777);
        SoundClose();
    }
}

TEST_F(SoundTest, OneStreamAtATimeAndAReplacedHandleNamesNothing) {
    SoundInit(SoundOutputManual, 44100);
    const std::vector<unsigned char> shortTrack = SineMp3(440.0, 1.0);
    const std::vector<unsigned char> longTrack = SineMp3(440.0, 2.0);
    const int first = SoundStreamOpen(shortTrack.data(), shortTrack.size());
    ASSERT_GT(first, 0);
    ASSERT_EQ(SoundStreamPlay(first, false), 0);
    SoundStreamSetTime(first, 300);

    const int second = SoundStreamOpen(longTrack.data(), longTrack.size());
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    // The new stream starts afresh, not playing and at 0; the old handle reads and moves nothing.
    EXPECT_NEAR(SoundStreamLength(second), 2000, 2);
    EXPECT_EQ(SoundStreamGetTime(second), 0);
    EXPECT_EQ(SoundStreamLength(first), 0);
    EXPECT_EQ(SoundStreamGetTime(first), 0);
    EXPECT_EQ(SoundStreamPlay(first, false), -1);
    SoundStreamSetTime(first, 900);
    EXPECT_EQ(SoundStreamGetTime(second), 0);

    // Data that does not decode leaves the open stream as it was.
    const std::string text = "not an mp3";
    EXPECT_EQ(SoundStreamOpen(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 0);
    EXPECT_NEAR(SoundStreamLength(second), 2000, 2);

    // A silent stream replaces it as well; after closing, no handle from before names anything.
    const int silent = SoundStreamOpenSilent();
    EXPECT_EQ(SoundStreamLength(second), 0);
    SoundClose();
    SoundInit(SoundOutputManual, 44100);
    const int again = SoundStreamOpen(shortTrack.data(), shortTrack.size());
    ASSERT_GT(again, 0);
    for (int old : {first, second, silent}) {
        EXPECT_NE(again, old);
        EXPECT_EQ(SoundStreamLength(old), 0);
    }
}

std::vector<unsigned char> Noise(size_t size, unsigned seed) {
    std::vector<unsigned char> noise(size);
    for (unsigned char& b : noise) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    return noise;
}

std::vector<unsigned char> FileStart(const char* path, size_t size) {
    std::vector<unsigned char> bytes(size);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return {};
    bytes.resize(std::fread(bytes.data(), 1, size, file));
    std::fclose(file);
    return bytes;
}

TEST_F(SoundTest, DataThatIsNoMp3IsRefusedAndATruncatedMp3DecodesItsStart) {
    SoundInit(SoundOutputManual, 44100);
    const std::string text = "This is a text file, not an MP3.\n";
    const std::vector<unsigned char> noise = Noise(20000, 12345);
    const std::vector<unsigned char> trackStart = FileStart("data/music/track.mp3", 1000);
    ASSERT_EQ(trackStart.size(), 1000u);
    const unsigned char zero = 0;

    EXPECT_EQ(SoundStreamOpen(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 0);
    EXPECT_EQ(SoundStreamOpen(noise.data(), noise.size()), 0);
    EXPECT_EQ(SoundStreamOpen(trackStart.data(), trackStart.size()), 0);
    EXPECT_EQ(SoundStreamOpen(&zero, 0), 0);
    EXPECT_EQ(SoundStreamOpen(nullptr, 100), 0);

    const std::vector<unsigned char> mp3 = SineMp3(440.0, 4.0);
    const int half = SoundStreamOpen(mp3.data(), mp3.size() / 2);
    ASSERT_GT(half, 0);
    EXPECT_NEAR(SoundStreamLength(half), 2000, 100);
}

TEST_F(SoundTest, DamageInTheMiddleIsSkippedWithOneWarningAndTheSecondHalfKeepsItsTime) {
    // 2 s of 440 Hz, then 2 s of 2 kHz; 20 KB of garbage spliced in between the halves' bytes.
    std::vector<int16_t> pcm;
    AppendSine(&pcm, 2, 44100, 440.0, 0.5, 2.0);
    AppendSine(&pcm, 2, 44100, 2000.0, 0.5, 2.0);
    const std::vector<unsigned char> mp3 = EncodeMp3(pcm, 2, 44100);
    const size_t garbage = 20000;
    std::vector<unsigned char> damaged(mp3.begin(), mp3.begin() + long(mp3.size() / 2));
    const std::vector<unsigned char> noise = Noise(garbage, 777);
    damaged.insert(damaged.end(), noise.begin(), noise.end());
    damaged.insert(damaged.end(), mp3.begin() + long(mp3.size() / 2), mp3.end());

    SoundInit(SoundOutputManual, 44100);
    ::testing::internal::CaptureStderr();
    const int stream = SoundStreamOpen(damaged.data(), damaged.size());
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_GT(stream, 0);
    // Nothing of the garbage comes out, and the frames the splice cut or hid come back as
    // silence: the track keeps its length, so the music after the damage plays at its own time.
    EXPECT_NEAR(SoundStreamLength(stream), 4000, 2);
    double atSeconds = -1.0;
    long long skipped = -1;
    const size_t where = err.find("damaged at ");
    ASSERT_NE(where, std::string::npos) << err;
    ASSERT_EQ(std::sscanf(err.c_str() + where, "damaged at %lf s of music; %lld bytes skipped", &atSeconds,
                          &skipped),
              2)
        << err;
    EXPECT_NEAR(atSeconds, 2.0, 0.06);
    EXPECT_GE(skipped, static_cast<long long>(garbage));
    EXPECT_LE(skipped, static_cast<long long>(garbage) + 2 * 418);        // two frames at 128 kbit/s
    EXPECT_EQ(err.find("damaged", where + 1), std::string::npos) << err;  // once

    // Both halves sound where they belong: 440 Hz in bin 10, 2 kHz in bin 46 (43.07 Hz a bin).
    SoundStreamPlay(stream, false);
    SoundSpectrumEnable(true);
    for (int ms : {1000, 1900, 2100, 3000, 3900}) {
        SCOPED_TRACE(ms);
        SoundStreamSetTime(stream, ms);
        const float* bins = ShowSpectrum();
        const bool second = ms > 2000;
        EXPECT_GT(bins[second ? 46 : 10], 0.3f);
        EXPECT_LT(bins[second ? 10 : 46], 0.05f);
    }
}

TEST_F(SoundTest, ALongTrackIsCutAtTheBoundWithOneMessage) {
    const std::vector<unsigned char> mp3 = SineMp3(440.0, 3.0);
    SoundInit(SoundOutputManual, 44100);
    struct BoundCase {
        int maxMs;
        int lengthMs;
        bool cut;
    };
    const BoundCase cases[] = {{1000, 1000, true}, {2500, 2500, true}, {5000, 3000, false}};
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.maxMs);
        ::testing::internal::CaptureStderr();
        const int stream = SoundStreamOpen(mp3.data(), mp3.size(), c.maxMs);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_GT(stream, 0);
        EXPECT_NEAR(SoundStreamLength(stream), c.lengthMs, 2);
        const size_t message = err.find("the rest is ignored");
        EXPECT_EQ(message != std::string::npos, c.cut) << err;
        if (c.cut) {
            EXPECT_EQ(err.find("the rest is ignored", message + 1), std::string::npos) << err;
        }
    }
}

TEST_F(SoundTest, ManualClockMovesOnlyBySeeksAndReadsBackEveryTarget) {
    SoundInit(SoundOutputManual, 44100);
    const std::vector<unsigned char> mp3 = SineMp3(440.0, 1.0);
    const int stream = SoundStreamOpen(mp3.data(), mp3.size());
    ASSERT_GT(stream, 0);
    const int channel = SoundStreamPlay(stream, true);
    ASSERT_GE(channel, 0);
    SoundSetPaused(channel, false);
    EXPECT_EQ(SoundStreamGetTime(stream), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(SoundStreamGetTime(stream), 0);

    // Every whole millisecond reads back as itself, past the end of the track too.
    for (int ms = 0; ms <= 3000; ms += 7) {
        SoundStreamSetTime(stream, ms);
        ASSERT_EQ(SoundStreamGetTime(stream), ms);
    }
    SoundStreamSetTime(stream, 122400);
    EXPECT_EQ(SoundStreamGetTime(stream), 122400);
    SoundStreamSetTime(stream, -400);
    EXPECT_EQ(SoundStreamGetTime(stream), 0);
    SoundStreamSetTime(stream, -2147483647 - 1);
    EXPECT_EQ(SoundStreamGetTime(stream), 0);
}

TEST_F(SoundTest, SilentClockFollowsTheWallClockAndEverySeek) {
    SoundInit(SoundOutputSilent, 44100);
    const std::vector<unsigned char> mp3 = SineMp3(440.0, 1.0);
    const int stream = SoundStreamOpen(mp3.data(), mp3.size());
    ASSERT_GT(stream, 0);
    const int channel = SoundStreamPlay(stream, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(SoundStreamGetTime(stream), 0);  // prepared paused: not running yet

    const Instant unpaused = Timed([&] { SoundSetPaused(channel, false); });
    int previous = 0;
    while (WallMs(unpaused.after) < 1500.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int position = ExpectClockFollows(stream, 0.0, unpaused);
        ASSERT_GE(position, previous);
        previous = position;
    }

    // A seek past the end of the one-second track: the clock runs on over silence.
    const Instant seek = Timed([&] { SoundStreamSetTime(stream, 5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ExpectClockFollows(stream, 5000.0, seek);

    // Paused, the clock holds; unpaused it continues from there.
    SoundSetPaused(channel, true);
    const int held = SoundStreamGetTime(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(SoundStreamGetTime(stream), held);
    const Instant resumed = Timed([&] { SoundSetPaused(channel, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ExpectClockFollows(stream, held, resumed);
}

TEST_F(SoundTest, SilentStreamRunsLikeATrackWithoutAudio) {
    SoundInit(SoundOutputSilent, 44100);
    const int stream = SoundStreamOpenSilent();
    ASSERT_GT(stream, 0);
    EXPECT_EQ(SoundStreamLength(stream), 0);
    const int channel = SoundStreamPlay(stream, true);
    SoundSpectrumEnable(true);
    const Instant unpaused = Timed([&] { SoundSetPaused(channel, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ExpectClockFollows(stream, 0.0, unpaused);
    const float* bins = ShowSpectrum();
    EXPECT_EQ(*std::max_element(bins, bins + SoundSpectrumBins), 0.0f);
}

TEST_F(SoundTest, WithoutAnAudioDeviceOneWarningAndTheSilentClock) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string savedDriver = saved != nullptr ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(SoundInit(SoundOutputDevice, 44100));
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (saved != nullptr)
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");

    EXPECT_EQ(SoundActiveOutput(), SoundOutputSilent);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("warning"), std::string::npos) << err;

    const int stream = SoundStreamOpenSilent();
    const int channel = SoundStreamPlay(stream, true);
    const Instant unpaused = Timed([&] { SoundSetPaused(channel, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ExpectClockFollows(stream, 0.0, unpaused);
}

TEST_F(SoundTest, DeviceClockAdvancesWithPlaybackAndFollowsSeeks) {
    // SDL's dummy driver consumes audio on a timer: a device without a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundInit(SoundOutputDevice, 44100);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(SoundActiveOutput(), SoundOutputDevice);
    const std::vector<unsigned char> mp3 = SineMp3(440.0, 1.0);
    const int stream = SoundStreamOpen(mp3.data(), mp3.size());
    ASSERT_GT(stream, 0);
    const int channel = SoundStreamPlay(stream, true);
    const WallClock::time_point start = WallClock::now();
    SoundSetPaused(channel, false);
    int previous = 0;
    while (WallMs(start) < 600.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int position = SoundStreamGetTime(stream);
        ASSERT_GE(position, previous);
        ASSERT_LE(position, WallMs(start) + 10.0);  // never ahead of what could have been heard
        previous = position;
    }
    EXPECT_GT(previous, 200);  // loose: the dummy driver runs on a timer of its own

    const WallClock::time_point seek = WallClock::now();
    SoundStreamSetTime(stream, 10000);
    EXPECT_EQ(SoundStreamGetTime(stream), 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int after = SoundStreamGetTime(stream);
    EXPECT_GT(after, 10000);  // past the end of the one-second track, still running
    EXPECT_LE(after, 10000.0 + WallMs(seek) + 10.0);
    SoundStreamSetTime(stream, -5);
    EXPECT_EQ(SoundStreamGetTime(stream), 0);
}

struct BinStats {
    float mean;
    float max;
};

// Bin k over 20 consecutive milliseconds centred on ms: a full period of a 50 Hz tone.
BinStats BinAround(int stream, int ms, int k) {
    BinStats stats = {0.0f, 0.0f};
    for (int i = -10; i < 10; ++i) {
        SoundStreamSetTime(stream, ms + i);
        const float value = ShowSpectrum()[k];
        stats.mean += value / 20.0f;
        stats.max = std::max(stats.max, value);
    }
    return stats;
}

TEST_F(SoundTest, SpectrumBinZeroFollowsTheBassAndTheScaleIsOneForAFullSine) {
    // 1 s of 50 Hz, 1 s of silence, 1 s of 5 kHz, all at half of full scale.
    std::vector<int16_t> pcm;
    AppendSine(&pcm, 2, 44100, 50.0, 0.5, 1.0);
    AppendSine(&pcm, 2, 44100, 0.0, 0.0, 1.0);
    AppendSine(&pcm, 2, 44100, 5000.0, 0.5, 1.0);
    const std::vector<unsigned char> mp3 = EncodeMp3(pcm, 2, 44100);
    SoundInit(SoundOutputManual, 44100);
    const int stream = SoundStreamOpen(mp3.data(), mp3.size());
    ASSERT_GT(stream, 0);
    const int channel = SoundStreamPlay(stream, false);

    // Off until enabled.
    SoundStreamSetTime(stream, 500);
    EXPECT_EQ(ShowSpectrum()[0], 0.0f);
    SoundSpectrumEnable(true);

    const BinStats bass = BinAround(stream, 500, 0);
    EXPECT_GT(bass.mean, 0.15f);  // the DC bin sees 50 Hz with the tone's phase: 0..~0.38
    EXPECT_GT(bass.max, 0.3f);
    const BinStats quiet = BinAround(stream, 1500, 0);
    EXPECT_LT(quiet.max, 0.01f);
    const BinStats treble = BinAround(stream, 2500, 0);
    EXPECT_LT(treble.max, 0.01f);
    // 5 kHz lies in bin 116 (43.07 Hz per bin): about the amplitude, 0.5.
    const BinStats tone = BinAround(stream, 2500, 116);
    EXPECT_NEAR(tone.mean, 0.5f, 0.07f);

    // Every bin stays in [0, 1]; nothing playing gives zeros.
    SoundStreamSetTime(stream, 500);
    const float* bins = ShowSpectrum();
    for (int k = 0; k < SoundSpectrumBins; ++k) {
        ASSERT_GE(bins[k], 0.0f);
        ASSERT_LE(bins[k], 1.0f);
    }
    SoundSetPaused(channel, true);
    bins = ShowSpectrum();
    EXPECT_EQ(*std::max_element(bins, bins + SoundSpectrumBins), 0.0f);
}

TEST_F(SoundTest, SpectrumPeakIsTheLargestOfItsWindowsCentredOnThePosition) {
    // Tone, silence, tone: around the changes the spectrum differs 10 ms either side.
    std::vector<int16_t> pcm;
    AppendSine(&pcm, 2, 44100, 50.0, 0.5, 1.0);
    AppendSine(&pcm, 2, 44100, 0.0, 0.0, 1.0);
    AppendSine(&pcm, 2, 44100, 5000.0, 0.5, 1.0);
    const std::vector<unsigned char> mp3 = EncodeMp3(pcm, 2, 44100);
    SoundInit(SoundOutputManual, 44100);
    const int stream = SoundStreamOpen(mp3.data(), mp3.size());
    ASSERT_GT(stream, 0);
    SoundStreamPlay(stream, false);
    SoundSpectrumEnable(true);

    const auto windowAt = [&](int ms, int windows, int spacing) {
        SoundStreamSetTime(stream, ms);
        const float* bins = SoundGetSpectrum(windows, spacing);
        return std::vector<float>(bins, bins + SoundSpectrumBins);
    };
    for (int ms : {1000, 2000}) {
        SCOPED_TRACE(ms);
        // 10 ms is 441 frames: two windows 882 frames apart are the single windows at ms -+ 10.
        const std::vector<float> before = windowAt(ms - 10, 1, 0);
        const std::vector<float> after = windowAt(ms + 10, 1, 0);
        const std::vector<float> peak = windowAt(ms, 2, 882);
        ASSERT_NE(before, after);
        for (int k = 0; k < SoundSpectrumBins; ++k)
            ASSERT_EQ(peak[size_t(k)], std::max(before[size_t(k)], after[size_t(k)])) << k;
    }
    // Counts out of range are taken to the nearest allowed ones.
    EXPECT_EQ(windowAt(1000, 0, -5), windowAt(1000, 1, 0));
    EXPECT_EQ(windowAt(1000, 1000, 1 << 30),
              windowAt(1000, SoundSpectrumMaxWindows, SoundSpectrumMaxSpacing));
}

// A track decoded on a worker while its stream already plays gives every reader what the whole
// decode gives: the same spectrum at every position (the first ones asked for before the decode
// can have got there) and the same length, for a clean track and one whose damage puts silence
// in the middle at the end of the decode, moving all that follows. A decode asked to stop ends early and
// keeps what it had.
TEST_F(SoundTest, ALiveTrackReadsAsTheWholeDecodeAndStopsWhenAsked) {
    std::vector<int16_t> pcm;
    for (int part = 0; part < 6; ++part) AppendSine(&pcm, 2, 44100, 50.0 + 400.0 * part, 0.5, 1.0);
    const std::vector<unsigned char> clean = EncodeMp3(pcm, 2, 44100);
    // The garbage replaces part of a frame, so music is lost with it and comes back as silence.
    std::vector<unsigned char> damaged(clean.begin(), clean.begin() + long(clean.size() / 2));
    const std::vector<unsigned char> noise = Noise(20000, 777);
    damaged.insert(damaged.end(), noise.begin(), noise.end());
    damaged.insert(damaged.end(), clean.begin() + long(clean.size() / 2) + 1000, clean.end());
    const int positions[] = {3100, 4000, 5900, 2900, 1500, 100};

    const std::vector<unsigned char>* tracks[] = {&clean, &damaged};
    for (const std::vector<unsigned char>* mp3 : tracks) {
        SCOPED_TRACE(mp3 == &clean ? "clean" : "damaged");
        SoundInit(SoundOutputManual, 44100);
        int whole = 0;
        {
            KeptStderr kept;
            whole = SoundStreamOpen(mp3->data(), mp3->size());
        }
        ASSERT_GT(whole, 0);
        SoundStreamPlay(whole, false);
        SoundSpectrumEnable(true);
        std::vector<std::vector<float>> expected;
        for (int ms : positions) {
            SoundStreamSetTime(whole, ms);
            expected.emplace_back(ShowSpectrum(), ShowSpectrum() + SoundSpectrumBins);
        }
        const int expectedLength = SoundStreamLength(whole);

        SoundLiveTrack live;
        SoundTrack unused;
        KeptStderr kept;
        std::thread decoder(
            [&] { SoundDecodeTrack(mp3->data(), mp3->size(), 44100, 60000, &unused, &live); });
        // No ASSERT while the decoder runs: the thread is joined whatever happens.
        const bool started = SoundWaitLiveTrackStart(&live);
        EXPECT_TRUE(started);
        const int stream = started ? SoundStreamOpenLive(&live) : 0;
        EXPECT_GT(stream, 0);
        if (stream > 0) {
            SoundStreamPlay(stream, false);
            for (size_t i = 0; i < std::size(positions); ++i) {
                SoundStreamSetTime(stream, positions[i]);
                EXPECT_EQ(std::vector<float>(ShowSpectrum(), ShowSpectrum() + SoundSpectrumBins), expected[i])
                    << positions[i];
            }
            EXPECT_EQ(SoundStreamLength(stream), expectedLength);
        }
        decoder.join();
        EXPECT_EQ(unused.pcm, nullptr);  // the PCM stays with the live track
        SoundClose();
        SoundReleaseLiveTrack(&live);
    }

    // A minute of music, stopped as soon as it has started.
    std::vector<int16_t> minute;
    AppendSine(&minute, 2, 44100, 440.0, 0.5, 60.0);
    const std::vector<unsigned char> longMp3 = EncodeMp3(minute, 2, 44100);
    SoundLiveTrack live;
    SoundTrack unused;
    std::thread decoder(
        [&] { SoundDecodeTrack(longMp3.data(), longMp3.size(), 44100, 120000, &unused, &live); });
    {
        // The stop is asked for before the decoder can publish again: it waits for the lock at its
        // next frame. Asked for after SoundWaitLiveTrackStart, on a busy machine the decoder ran on
        // to 52 s of the minute before this thread was scheduled again.
        std::unique_lock<std::mutex> hold(live.lock);
        live.changed.wait(hold, [&] { return live.playable || live.finished; });
        EXPECT_TRUE(live.playable);
        live.stopRequested.store(true);
    }
    decoder.join();
    {
        std::lock_guard<std::mutex> hold(live.lock);
        EXPECT_TRUE(live.finished);
        EXPECT_TRUE(live.playable);
    }
    EXPECT_GT(live.readyFrames.load(), 0);
    EXPECT_LT(live.readyFrames.load(), 44100 * 30);
    SoundReleaseLiveTrack(&live);
    EXPECT_EQ(live.pcm, nullptr);
}

}  // namespace

// Music clock and beat tracker: Ramp, beats per frame, seeks, starting the track and its failures.
#include "runtime/music.h"

#include "support/mp3_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Ramp, ZeroBeforeOneFromTheEndLinearBetweenAndNeverDividesByZero) {
    struct Case {
        float start, end, t, expected;
    };
    const Case cases[] = {
        {0, 10, -1, 0}, {0, 10, 0, 0},    {0, 10, 2.5f, 0.25f},  {0, 10, 10, 1},
        {0, 10, 11, 1}, {5, 5, 4.99f, 0}, {5, 5, 5, 1},          {5, 5, 6, 1},
        {10, 0, 9, 0},  {10, 0, 10, 1},   {100, 600, 350, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Ramp(" << c.start << ", " << c.end << ", " << c.t << ")");
        EXPECT_FLOAT_EQ(Ramp(c.start, c.end, c.t), c.expected);
    }
}

struct BeatTrackerTest : ::testing::Test {
    void SetUp() override {
        ResetMusicState();
        BuildBeatTable(150.0f);
    }
    // One frame of the show at the given clock; returns whether a beat was taken.
    bool Frame(int ms) {
        const int before = Music.frame.beatIndex;
        Music.frame.timeMs = float(ms);
        AdvanceBeat();
        return Music.frame.beatIndex != before;
    }
};

TEST_F(BeatTrackerTest, TableHoldsBeatsEveryFourHundredMsAndEachIsDueExactlyFromItsMillisecond) {
    for (int i = 0; i < BeatTableSize; ++i) {
        ASSERT_EQ(Music.beatTimes[i], float(0.4 * i)) << i;
        // The tracker itself, waiting for beat i: not due one millisecond before 400 i ms, taken at it.
        if (i > 0) {
            Music.frame.beatIndex = i;
            ASSERT_FALSE(Frame(400 * i - 1)) << i;
        }
        Music.frame.beatIndex = i;
        ASSERT_TRUE(Frame(400 * i)) << i;
    }
    // Past the table's last beat nothing more is taken.
    EXPECT_FALSE(Frame(400 * BeatTableSize));
}

// --reduce-flashing: the ramp swings around its middle at FlashBeatSwing of its depth, and the
// lowest bin follows the bass over FlashBassSeconds of music time (here towards the silence of no
// stream) instead of at once; a seek back starts it from the bin as it is. Off, both are as ever.
TEST_F(BeatTrackerTest, FlashReductionDampsTheRampAndTheLowestBin) {
    struct Case {
        bool reduce;
        float rampOnTheBeat, rampLater, binLater, binAfterSeekBack;
    };
    const float follower = float(0.5 * std::exp(-0.599 / FlashBassSeconds));  // 599 ms on
    const Case cases[] = {
        {false, 0.0f, 0.798f, 0.0f, 0.0f},
        {true, float(0.5 - 0.5 * FlashBeatSwing), float(0.5 + 0.298 * FlashBeatSwing), follower, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reduce ? "reduced" : "default");
        ResetMusicState();
        SetFlashReduction(c.reduce);
        ASSERT_TRUE(Frame(0));
        ASSERT_TRUE(Frame(400));
        EXPECT_FLOAT_EQ(Music.frame.beatRamp, c.rampOnTheBeat);
        ASSERT_FALSE(Frame(800 - 1));  // 399 ms after the beat
        EXPECT_NEAR(Music.frame.beatRamp, c.rampLater, 1e-6);
        // The bin: 0.5 at 200 ms, then a capture at 799 ms with no sound playing (all zero).
        Music.frame.spectrum[0] = 0.5f;
        Music.frame.spectrumMs = 200.0f;
        CaptureSpectrum();
        EXPECT_NEAR(Music.frame.spectrum[0], c.binLater, 1e-6);
        Music.frame.spectrum[0] = 0.5f;
        Music.frame.spectrumMs = 5000.0f;
        CaptureSpectrum();
        EXPECT_EQ(Music.frame.spectrum[0], c.binAfterSeekBack);
    }
    SetFlashReduction(false);
    ResetMusicState();
}

TEST_F(BeatTrackerTest, SteadyPlaybackTakesEachBeatInTheFirstFrameAtOrAfterIt) {
    // 60 frames per second with the clock at whole milliseconds.
    float highestRamp = 0.0f;
    for (int frame = 0; frame <= 600; ++frame) {
        const int ms = int(std::floor(frame * 1000.0 / 60.0));
        const bool expected = ms / 400 + 1 > Music.frame.beatIndex;  // beats 0 .. ms/400 are due
        ASSERT_EQ(Frame(ms), expected) << ms;
        ASSERT_EQ(Music.frame.beatIndex, ms / 400 + 1) << ms;
        if (expected) {
            ASSERT_EQ(Music.frame.lastBeatMs, float(ms)) << ms;
        }
        if (expected) {
            ASSERT_EQ(Music.frame.beatRamp, 0.0f) << ms;
        } else {
            ASSERT_GT(Music.frame.beatRamp, 0.0f) << ms;
        }
        // Frames 15 and 39 come 250 ms after the beats at 0 and 400 ms: half-way up the ramp.
        if (frame == 15 || frame == 39) {
            ASSERT_FLOAT_EQ(Music.frame.beatRamp, 0.5f) << ms;
        }
        highestRamp = std::max(highestRamp, Music.frame.beatRamp);
    }
    EXPECT_LT(highestRamp, 0.81f);  // the next beat comes before the ramp reaches 1
    EXPECT_GT(highestRamp, 0.75f);
}

TEST_F(BeatTrackerTest, ForwardSeekCatchesUpOneBeatPerFrame) {
    Frame(0);
    Frame(17);
    EXPECT_EQ(Music.frame.beatIndex, 1);
    // Jump to 2000 ms: beats 1 to 5 are due, one per frame, each restarting the ramp.
    int ms = 2000;
    for (int beat = 1; beat <= 5; ++beat, ms += 17) {
        ASSERT_TRUE(Frame(ms)) << beat;
        EXPECT_EQ(Music.frame.beatIndex, beat + 1);
        EXPECT_EQ(Music.frame.lastBeatMs, float(ms));
        EXPECT_EQ(Music.frame.beatRamp, 0.0f);
    }
    EXPECT_FALSE(Frame(ms));  // caught up: beat 6 is at 2400 ms
    EXPECT_TRUE(Frame(2400));
}

TEST_F(BeatTrackerTest, BackwardSeekWaitsForTheNextBeatWithTheRampAtZeroThenOne) {
    for (int ms = 0; ms <= 4000; ms += 400) Frame(ms);
    ASSERT_EQ(Music.frame.beatIndex, 11);
    ASSERT_EQ(Music.frame.lastBeatMs, 4000.0f);
    // Back to 1000 ms: nothing is due until 4400 ms again; the ramp is 0 before the last beat.
    for (int ms = 1000; ms < 4000; ms += 250) {
        ASSERT_FALSE(Frame(ms));
        ASSERT_EQ(Music.frame.beatRamp, 0.0f);
    }
    EXPECT_FALSE(Frame(4250));
    EXPECT_FLOAT_EQ(Music.frame.beatRamp, 0.5f);
    EXPECT_TRUE(Frame(4400));
    EXPECT_EQ(Music.frame.beatRamp, 0.0f);
}

TEST(SpectrumTuning, WindowsAreAQuarterOfA50HzPeriodApartAtEveryMixRate) {
    // 44.1 kHz gives exactly the 220 frames the show's frames were made with.
    EXPECT_EQ(SpectrumTuningFor(44100).spacingFrames, 220);
    for (int rate : {8000, 22050, 44100, 48000, 96000, 192000}) {
        SCOPED_TRACE(rate);
        const SpectrumTuning tuning = SpectrumTuningFor(rate);
        EXPECT_EQ(tuning.windows, 4);
        const double spacingMs = 1000.0 * tuning.spacingFrames / rate;
        EXPECT_LE(spacingMs, 5.0);
        EXPECT_GT(spacingMs, 5.0 - 1000.0 / rate);  // within one frame
    }
}

// A playthrough tells whether anything moved the music by the count of writes of the frame state:
// every operation that writes it counts, and those that leave it alone do not (a seek moves only
// the stream, which the next ReadMusicClock brings in).
TEST(MusicFrameWrites, CountEveryWriteOfTheFrameStateAndNothingElse) {
    struct Case {
        const char* name;
        void (*operation)();
        bool writesFrame;
    };
    const Case cases[] = {
        {"ReadMusicClock", ReadMusicClock, true},
        {"AdvanceBeat", AdvanceBeat, true},
        {"CaptureSpectrum", CaptureSpectrum, true},
        {"ResetMusicState", ResetMusicState, true},
        {"RestoreMusicStepState", [] { RestoreMusicStepState(SaveMusicStepState()); }, true},
        {"SaveMusicStepState", [] { SaveMusicStepState(); }, false},
        {"SeekMusic", [] { SeekMusic(1000.0f); }, false},
        {"BuildBeatTable", [] { BuildBeatTable(150.0f); }, false},
    };
    for (const Case& c : cases) {
        const unsigned long before = Music.frameWrites;
        c.operation();
        EXPECT_EQ(Music.frameWrites != before, c.writesFrame) << c.name;
    }
    // A restore puts back the whole record, however far the frame state had moved since the save.
    ResetMusicState();
    BuildBeatTable(150.0f);
    Music.frame.timeMs = 2000.0f;
    AdvanceBeat();
    Music.frame.spectrum[SpectrumBinCount - 1] = 0.25f;
    const MusicFrameState saved = SaveMusicStepState();
    ResetMusicState();
    RestoreMusicStepState(saved);
    EXPECT_EQ(Music.frame.timeMs, 2000.0f);
    EXPECT_EQ(Music.frame.beatIndex, 1);
    EXPECT_EQ(Music.frame.lastBeatMs, 2000.0f);
    EXPECT_EQ(Music.frame.spectrum[SpectrumBinCount - 1], 0.25f);
    ResetMusicState();
}

// Starting the real track: a fixture file in place of data/music/track.mp3.
struct StartMusicTest : ::testing::Test {
    const char* savedPath = nullptr;
    std::string path;
    void SetUp() override { savedPath = Music.playback.trackPath; }
    void TearDown() override {
        CloseMusic();
        SetMusicClockLead(0);
        ResetMusicState();
        SetMusicOutput(MusicOutputDevice);
        Music.playback.trackPath = savedPath;
        if (!path.empty()) std::remove(path.c_str());
    }
    void UseTrack(const std::string& name, const std::vector<unsigned char>& bytes) {
        path = WriteTempFile(name, bytes);
        Music.playback.trackPath = path.c_str();
    }
};

TEST_F(StartMusicTest, PlaysTheTrackSeeksByTruncationAndASecondStartChangesNothing) {
    std::vector<int16_t> pcm;
    AppendSine(&pcm, 2, 44100, 50.0, 0.5, 2.0);
    UseTrack("track.mp3", EncodeMp3(pcm, 2, 44100));
    SetMusicOutput(MusicOutputManual);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    StartMusic();
    EnableSpectrum();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    ReadMusicClock();
    EXPECT_EQ(Music.frame.timeMs, 0.0f);
    CaptureSpectrum();
    SeekMusic(1234.9f);
    ReadMusicClock();
    EXPECT_EQ(Music.frame.timeMs, 1234.0f);
    SeekMusic(-399.9f);
    ReadMusicClock();
    EXPECT_EQ(Music.frame.timeMs, 0.0f);

    // The 50 Hz tone reaches the captured bins: bin 0 over one period of it.
    float bassSum = 0.0f;
    for (int ms = 1000; ms < 1020; ++ms) {
        SeekMusic(float(ms));
        CaptureSpectrum();
        bassSum += Music.frame.spectrum[0];
    }
    EXPECT_GT(bassSum / 20.0f, 0.15f);

    SeekMusic(1500.0f);
    StartMusic();  // after a fullscreen toggle: same stream, same position
    ReadMusicClock();
    EXPECT_EQ(Music.frame.timeMs, 1500.0f);
}

// The window's lead: the frame's clock reads ahead of (or behind) what is heard, never below 0, and
// seeks go from what is heard.
TEST_F(StartMusicTest, TheLeadMovesTheFrameClockNeverBelowZeroAndSeeksGoFromWhatIsHeard) {
    std::vector<int16_t> pcm;
    AppendSine(&pcm, 2, 44100, 50.0, 0.5, 1.0);
    UseTrack("track.mp3", EncodeMp3(pcm, 2, 44100));
    SetMusicOutput(MusicOutputManual);
    StartMusic();
    const struct {
        int leadMs;
        float frameMs;
    } cases[] = {{0, 1000.0f}, {23, 1023.0f}, {-80, 920.0f}, {-1000, 0.0f}, {-5000, 0.0f}};
    for (const auto& c : cases) {
        SeekMusic(1000.0f);
        SetMusicClockLead(c.leadMs);
        ReadMusicClock();
        EXPECT_EQ(Music.frame.timeMs, c.frameMs) << c.leadMs;
        EXPECT_EQ(HeardMusicTimeMs(), 1000.0f) << c.leadMs;
        SeekMusic(HeardMusicTimeMs() + 400.0f);  // M held
        ReadMusicClock();
        EXPECT_EQ(HeardMusicTimeMs(), 1400.0f) << c.leadMs;
    }
}

struct FailureCase {
    const char* name;
    bool createFile;
    std::vector<unsigned char> bytes;
    const char* expectedStdout;
};

TEST_F(StartMusicTest, MissingOrUnplayableTrackIsReportedAndTheShowRunsOnASilentClock) {
    const std::string text = "not an mp3\n";
    const FailureCase cases[] = {
        {"missing", false, {}, "Error!\nFile Not Found\n"},
        {"empty", true, {}, ""},
        {"text", true, std::vector<unsigned char>(text.begin(), text.end()), ""},
        {"noise", true, std::vector<unsigned char>(50000, 0xA7), ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.createFile) {
            UseTrack(std::string(c.name) + ".mp3", c.bytes);
        } else {
            path.clear();
            Music.playback.trackPath = "no/such/dir/track.mp3";
        }
        SetMusicOutput(MusicOutputManual);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        StartMusic();
        EnableSpectrum();
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.expectedStdout);
        EXPECT_NE(err.find(Music.playback.trackPath), std::string::npos) << err;

        // The clock still reaches the end of the show, and the spectrum reads silence.
        SeekMusic(122400.0f);
        ReadMusicClock();
        EXPECT_EQ(Music.frame.timeMs, 122400.0f);
        CaptureSpectrum();
        EXPECT_EQ(Music.frame.spectrum[0], 0.0f);
        CloseMusic();
        if (!path.empty()) std::remove(path.c_str());
        path.clear();
    }

    // On the silent output the clock runs by itself.
    Music.playback.trackPath = "no/such/dir/track.mp3";
    SetMusicOutput(MusicOutputSilent);
    using WallClock = std::chrono::steady_clock;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const WallClock::time_point startBefore = WallClock::now();
    StartMusic();
    const WallClock::time_point startAfter = WallClock::now();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const WallClock::time_point readBefore = WallClock::now();
    ReadMusicClock();
    const WallClock::time_point readAfter = WallClock::now();
    const auto ms = [](WallClock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    EXPECT_GE(Music.frame.timeMs, ms(readBefore - startAfter) - 30.0);
    EXPECT_LE(Music.frame.timeMs, ms(readAfter - startBefore) + 30.0);
}

}  // namespace

// The show's timeline: its windows' rules through the composer, and each scene just inside its
// window on frames of the headless show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "support/gl_test_env.h"
#include "support/show_frames.h"
#include "runtime/composer.h"
#include "runtime/music.h"
#include "scenes/model_scenes.h"
#include "scenes/particles.h"
#include "scenes/quadric_scenes.h"
#include "scenes/ribbons.h"
#include "scenes/timeline.h"

namespace {

std::vector<unsigned char> FrameAt(int ms) {
    RenderShowAt(ms);
    return ReadTestCanvas();
}

// Frames with the cards left out, so that a card (a white one when its picture is missing) cannot
// hide the scene; with or without the scene entries.
std::vector<unsigned char> FrameWithoutCardsAt(int ms, bool withScenes) {
    InstallTimeline({withScenes ? ShowTimeline.scenes : nullptr, withScenes ? ShowTimeline.sceneCount : 0,
                     nullptr, 0, nullptr});
    std::vector<unsigned char> frame = FrameAt(ms);
    InstallTimeline(ShowTimeline);
    return frame;
}

int DifferingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
    return count;
}

// The composer runs the show's timeline with each scene draw and the card operation replaced by
// recorders: which entries run at an instant. Up to 16 scene entries.
std::vector<int> ScenesRun;
std::vector<int> CardsRun;
template <int I>
void RecordScene() {
    ScenesRun.push_back(I);
}
template <int... I>
constexpr std::array<void (*)(), sizeof...(I)> SceneRecorders(std::integer_sequence<int, I...>) {
    return {RecordScene<I>...};
}
void RecordCard(TextureSlot slot) { CardsRun.push_back(slot); }

void RunFrameAt(float ms) {
    ScenesRun.clear();
    CardsRun.clear();
    SeekMusic(ms);
    RenderFrame();
}

// The instants of an entry's window to check: its bounds, and one millisecond inside each (the
// last millisecond of the show for the open-ended one).
struct WindowInstants {
    float start, end, firstInside, lastInside;
    bool ends;
};
WindowInstants InstantsOf(float startMs, float endMs) {
    const bool ends = endMs < float(ShowEndMs);
    return {startMs, endMs, startMs + 1.0f, ends ? endMs - 1.0f : float(ShowEndMs - 1), ends};
}

// A scene the timeline names, and the first time inside its window at which it draws anything.
struct SceneWindow {
    const char* name;
    void (*draw)();
    int firstVisibleAfterStartMs;
};

const SceneWindow Windows[] = {
    {"sphere", DrawSphereScene, 1},      {"ring tunnel", DrawRingTunnelScene, 1},
    {"ribbons", DrawRibbonScene, 491},  // its bands start only after 49500 ms
    {"particles", DrawParticleScene, 1}, {"twin spheres", DrawTwinSpheresScene, 1},
};

const SceneEntry* EntryOf(void (*draw)()) {
    for (int i = 0; i < ShowTimeline.sceneCount; ++i)
        if (ShowTimeline.scenes[i].draw == draw) return &ShowTimeline.scenes[i];
    return nullptr;
}

}  // namespace

// The rules of the show's timeline, through the composer that walks it: every window is open at
// both ends, and one millisecond inside a window its entry runs alone (no scene overlaps another,
// no card another card).
TEST(ShowTimeline, EachEntryRunsAloneInsideItsWindowAndNotOnItsBounds) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    constexpr int MaxScenes = 16;
    ASSERT_LE(ShowTimeline.sceneCount, MaxScenes);
    const auto recorders = SceneRecorders(std::make_integer_sequence<int, MaxScenes>());
    std::vector<SceneEntry> scenes(ShowTimeline.scenes, ShowTimeline.scenes + ShowTimeline.sceneCount);
    for (int i = 0; i < ShowTimeline.sceneCount; ++i) scenes[i].draw = recorders[i];
    InstallTimeline({scenes.data(), ShowTimeline.sceneCount, ShowTimeline.overlays, ShowTimeline.overlayCount,
                     RecordCard});
    for (int i = 0; i < ShowTimeline.sceneCount; ++i) {
        const WindowInstants w = InstantsOf(scenes[i].startMs, scenes[i].endMs);
        SCOPED_TRACE(testing::Message() << "scene entry " << i << " from " << w.start);
        RunFrameAt(w.start);
        EXPECT_EQ(std::count(ScenesRun.begin(), ScenesRun.end(), i), 0) << "on its start";
        if (w.ends) {
            RunFrameAt(w.end);
            EXPECT_EQ(std::count(ScenesRun.begin(), ScenesRun.end(), i), 0) << "on its end";
        }
        for (float t : {w.firstInside, w.lastInside}) {
            RunFrameAt(t);
            EXPECT_EQ(ScenesRun, std::vector<int>{i}) << "at " << t;
        }
    }
    for (int i = 0; i < ShowTimeline.overlayCount; ++i) {
        const OverlayEntry& card = ShowTimeline.overlays[i];
        const WindowInstants w = InstantsOf(card.startMs, card.endMs);
        SCOPED_TRACE(testing::Message() << "card entry " << i << " from " << w.start);
        RunFrameAt(w.start);
        EXPECT_TRUE(CardsRun.empty()) << "on its start";
        if (w.ends) {
            RunFrameAt(w.end);
            EXPECT_TRUE(CardsRun.empty()) << "on its end";
        }
        for (float t : {w.firstInside, w.lastInside}) {
            RunFrameAt(t);
            EXPECT_EQ(CardsRun, std::vector<int>{card.slot}) << "at " << t;
        }
    }
    InstallTimeline(ShowTimeline);
    RestartPlaythrough();
}

TEST(SceneWindows, SceneJustInsideItsWindow) {
    ASSERT_TRUE(OpenShowOnce());
    for (const SceneWindow& scene : Windows) {
        const SceneEntry* entry = EntryOf(scene.draw);
        ASSERT_NE(entry, nullptr) << scene.name;
        const WindowInstants w = InstantsOf(entry->startMs, entry->endMs);
        for (float ms : {w.start + float(scene.firstVisibleAfterStartMs), w.lastInside}) {
            SCOPED_TRACE(testing::Message() << scene.name << " at " << ms);
            const std::vector<unsigned char> withScene = FrameWithoutCardsAt(int(ms), true);
            const std::vector<unsigned char> withoutScene = FrameWithoutCardsAt(int(ms), false);
            EXPECT_GT(DifferingPixels(withScene, withoutScene), 1000);
        }
    }
}

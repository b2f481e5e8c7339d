// The particle generator and the seeded positions. The generator is process-wide and never reset,
// so this binary keeps every use of it in one test, in sequence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scenes/particles.h"

namespace {

struct ExpectedParticle {
    int index;
    float x, y, z;
};

void ExpectParticle(const ExpectedParticle& e) {
    SCOPED_TRACE(testing::Message() << "particle " << e.index);
    const Vector3& p = Particles.positions[e.index];
    EXPECT_NEAR(p.x, e.x, 1e-6);
    EXPECT_NEAR(p.y, e.y, 1e-6);
    EXPECT_NEAR(p.z, e.z, 1e-6);
}

}  // namespace

TEST(ParticleSeeding, FirstOutputIs41AndEachSeedingContinuesTheSequence) {
    // A forked child sees the untouched generator: its very first value.
    EXPECT_EXIT(std::exit(NextRandom() == 41 ? 0 : 1), testing::ExitedWithCode(0), "");

    SeedParticles();  // outputs 1-600
    const ExpectedParticle firstSeeding[] = {
        {0, -1.4f, 1.2f, -2.1f}, {1, -5.5f, 1.4f, -3.1f},    {2, 2.3f, 0.3f, 0.7f},
        {3, 0.9f, -5.0f, -1.0f}, {199, -1.7f, -3.2f, -1.3f},
    };
    for (const ExpectedParticle& e : firstSeeding) ExpectParticle(e);
    // r mod 100 = 0 gives exactly -5.5; r mod 100 = 55 (output 125) gives the float 0.1's
    // rounding error, not 0.
    EXPECT_EQ(Particles.positions[1].x, -5.5f);
    EXPECT_GT(Particles.positions[41].y, 0.0f);
    EXPECT_LT(Particles.positions[41].y, 1e-6f);

    SeedParticles();  // outputs 601-1200 (23754, 6511, 22741 for particle 0)
    ExpectParticle({0, -0.1f, -4.4f, -1.4f});

    EXPECT_EQ(NextRandom(), 13509);  // output 1201: the seedings took exactly 600 values each
}

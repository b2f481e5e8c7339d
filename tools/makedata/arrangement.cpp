// The soundtrack's arrangement: the show's arc in eight sections, one per scene.
//
//   sphere      intro: pads and a slow arpeggio, the drums from the sphere's first beat kick
//   torus       the first groove, in A minor
//   tunnel      the build: the lead enters, the bass rolls, a snare roll into the greetings
//   ribbons     the greetings: a section of its own, calm, in C major, a bell over held bass
//   particles   the climax: B minor, driving bass, a new lead, everything wide open
//   twin        the second climax: new bass figure and lead over the relative major
//   spikeball   the rush: snare eighths, the arpeggio an octave up
//   landscape   the finale: back to A, now major; the last chord rings out
//
// The energy follows the picture: calm where it is sparse (the greetings over the ribbons), loud
// where it is busiest (the particle cloud, the twin spheres). Keys were chosen so that each
// section's bass drum (E1, 41 Hz) is a note of its key.
#include "arrangement.h"

#include "common/demo_types.h"

namespace {

// A minor and C major.
const Chord Am{{57, 60, 64, 67}, 45};
const Chord F{{53, 57, 60, 64}, 41};
const Chord C{{55, 60, 64, 67}, 48};
const Chord G{{55, 59, 62, 67}, 43};
const Chord Em{{52, 55, 59, 64}, 40};
const Chord Dm{{53, 57, 62, 65}, 50};
const Chord Fmaj7{{57, 60, 64, 65}, 41};
const Chord Gsus{{55, 60, 62, 67}, 43};
// B minor and D major.
const Chord Bm{{59, 62, 66, 71}, 47};
const Chord Gb{{59, 62, 67, 71}, 43};  // G over B
const Chord D{{57, 62, 66, 69}, 50};
const Chord A{{57, 61, 64, 69}, 45};
const Chord Fsm{{57, 61, 66, 69}, 42};
const Chord Em7{{55, 59, 62, 66}, 40};
const Chord E{{56, 59, 64, 68}, 40};
const Chord Dadd9{{57, 62, 64, 66}, 50};

// The tunnel's call and answer (A minor).
const Phrase Call = {
    {0, 76, 3},  {3, 74, 3},  {6, 72, 2},  {8, 69, 4},  {12, 72, 2}, {14, 74, 2}, {16, 72, 3}, {19, 69, 3},
    {22, 65, 2}, {24, 69, 6}, {30, 72, 2}, {32, 67, 3}, {35, 72, 3}, {38, 76, 2}, {40, 79, 4}, {44, 76, 2},
    {46, 74, 2}, {48, 74, 6}, {54, 71, 2}, {56, 67, 4}, {60, 71, 2}, {62, 74, 2},
};
const Phrase Answer = {
    {0, 77, 3},  {3, 76, 3},  {6, 74, 2},  {8, 72, 4},  {12, 69, 4}, {16, 74, 3}, {19, 72, 3},
    {22, 71, 2}, {24, 67, 4}, {28, 71, 2}, {30, 74, 2}, {32, 76, 6}, {38, 79, 2}, {40, 83, 4},
};

// The greetings: a bell, four phrases that never come back.
const Phrase Greet1 = {{0, 72, 8},  {8, 76, 4},  {12, 74, 4}, {16, 72, 8}, {24, 69, 8},
                       {32, 72, 8}, {40, 76, 4}, {44, 74, 4}, {48, 79, 16}};
const Phrase Greet2 = {{0, 76, 8},  {8, 79, 4},  {12, 76, 4}, {16, 72, 12}, {28, 71, 4},
                       {32, 69, 8}, {40, 72, 4}, {44, 71, 4}, {48, 67, 16}};
const Phrase Greet3 = {{0, 81, 8},  {8, 79, 4},  {12, 76, 4}, {16, 79, 8}, {24, 76, 8},
                       {32, 77, 6}, {38, 76, 2}, {40, 74, 8}, {48, 71, 16}};
const Phrase Greet4 = {{0, 84, 4},  {4, 83, 4},  {8, 81, 4},  {12, 79, 4}, {16, 77, 8}, {24, 76, 8},
                       {32, 74, 4}, {36, 76, 4}, {40, 77, 4}, {44, 79, 4}, {48, 83, 16}};

// The climax (B minor): new, higher, faster.
const Phrase Climb1 = {{0, 78, 2},  {2, 81, 2},  {4, 83, 4},  {8, 81, 2},  {10, 78, 2},
                       {12, 76, 4}, {16, 74, 2}, {18, 78, 2}, {20, 83, 4}, {24, 86, 4},
                       {28, 83, 4}, {32, 81, 2}, {34, 78, 2}, {36, 81, 4}, {40, 85, 4},
                       {44, 88, 4}, {48, 86, 6}, {54, 85, 2}, {56, 81, 4}, {60, 78, 4}};
const Phrase Climb2 = {{0, 86, 4},  {4, 85, 2},  {6, 83, 2},  {8, 81, 4},  {12, 78, 4}, {16, 79, 2},
                       {18, 81, 2}, {20, 83, 4}, {24, 86, 6}, {30, 83, 2}, {32, 85, 4}, {36, 81, 4},
                       {40, 78, 4}, {44, 76, 4}, {48, 78, 8}, {56, 81, 4}, {60, 83, 4}};

// The second climax (D major): long notes, an anthem.
const Phrase Anthem1 = {{0, 74, 6},  {6, 78, 2},  {8, 81, 8},  {16, 76, 6}, {22, 78, 2},
                        {24, 81, 4}, {28, 85, 4}, {32, 86, 8}, {40, 83, 4}, {44, 81, 4},
                        {48, 79, 6}, {54, 78, 2}, {56, 76, 8}};
const Phrase Anthem2 = {{0, 74, 6},  {6, 78, 2},  {8, 81, 8},  {16, 88, 6}, {22, 86, 2}, {24, 85, 8},
                        {32, 83, 6}, {38, 85, 2}, {40, 86, 8}, {48, 83, 4}, {52, 86, 4}, {56, 90, 8}};
const Phrase Anthem3 = {{0, 93, 8},  {8, 90, 4},  {12, 88, 4}, {16, 85, 8}, {24, 81, 8},
                        {32, 83, 4}, {36, 86, 4}, {40, 85, 4}, {44, 81, 4}, {48, 78, 12}};

// The finale (A major).
const Phrase Home = {{0, 76, 4},  {4, 78, 4},  {8, 81, 8},  {16, 83, 4}, {20, 81, 4},
                     {24, 80, 8}, {32, 78, 6}, {38, 80, 2}, {40, 81, 8}};

}  // namespace

// clang-format off
const std::vector<Section> Arrangement = {
    // scene, name, chords, bars a chord, kick note, drums from bar, kick, bass, brightness, hats,
    // clap, pad level and cutoff, arpeggio and its brightness, lead voice, phrases, transpose,
    // build bars, level
    {0, "intro",     {&Am, &F, &C, &G},            2, 28, 8, KickFour,  BassOffbeat,    0.35, HatsEighths,
     false, 0.080, 1100.0, ArpSlow,    0.40, LeadSaw,  {},                                    0, 2, 1.00},
    {1, "groove",    {&Am, &F, &C, &G},            1, 28, 0, KickFour,  BassOffbeat,    0.50, HatsSixteenths,
     true,  0.045, 1600.0, ArpRolling, 0.60, LeadSaw,  {},                                    0, 1, 0.70},
    {2, "build",     {&F, &G, &Em, &Am},           1, 28, 0, KickFour,  BassRolling,    0.60, HatsSixteenths,
     true,  0.045, 1800.0, ArpRolling, 0.70, LeadSaw,  {&Call, &Answer},                      0, 2, 0.80},
    {3, "greetings", {&C, &Am, &Fmaj7, &Gsus, &Am, &Em, &Dm, &G}, 2, 28, 4, KickPulse, BassHeld, 0.15, HatsNone,
     false, 0.070, 1400.0, ArpNone,    0.30, LeadBell, {&Greet1, &Greet2, &Greet3, &Greet4},   0, 3, 0.24},
    {4, "climax",    {&Bm, &Gb, &D, &A},           1, 28, 0, KickFour,  BassDriving,    0.85, HatsSixteenths,
     true,  0.055, 2600.0, ArpRising,  0.85, LeadSaw,  {&Climb1, &Climb2},                    0, 1, 1.00},
    {5, "anthem",    {&D, &A, &Bm, &Gb, &Em7, &A, &Fsm, &Bm}, 1, 28, 0, KickFour, BassSyncopated, 0.90, HatsSixteenths,
     true,  0.060, 2800.0, ArpRolling, 0.90, LeadSaw,  {&Anthem1, &Anthem2, &Anthem3},        0, 1, 0.88},
    {6, "rush",      {&Em7, &Fsm, &Gb, &A},        1, 28, 0, KickFour,  BassRolling,    1.00, HatsSixteenths,
     true,  0.050, 3000.0, ArpHigh,    1.00, LeadSaw,  {},                                    0, 1, 1.00},
    {7, "finale",    {&A, &E, &Dadd9},             1, 28, 0, KickFour,  BassOffbeat,    0.70, HatsEighths,
     true,  0.060, 2400.0, ArpRolling, 0.80, LeadSaw,  {&Home},                               0, 0, 0.88},
};
// clang-format on

const Chord FinalChord{{57, 61, 64, 69, 76}, 45};
// The last whole beat that leaves 2.3 s before the show ends: 2 s for the chord to ring out, and
// the show's last 300 ms silent.
const int LastChordBeat = (ShowEndMs - 2300) / 400;

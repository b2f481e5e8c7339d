// The soundtrack's arrangement as data: one section per scene of the show's timeline, each with
// its chords, instruments, patterns and level. music.cpp plays it; arrangement.cpp holds it.
//
// A section starts where its scene starts in SceneSchedule (the show's own table, linked in, so a
// moved cut moves the music with it). The cut is a hit point: an impact lands on it to the
// sample, and the section's bars begin on the first beat at or after it (a cut between beats is
// an anticipation of that beat). The section ends at the next cut; its last bar is shortened, or
// lengthened when less than half a bar would be left, and its fill ends on the cut.
#pragma once

#include <vector>

struct Chord {
    std::vector<int> pad;  // MIDI notes of the pad voicing, lowest first (the arpeggio's notes)
    int root;              // the bass note, at or above E2 (82 Hz): the lowest bin of the show's
                           // spectrum (0 to 43 Hz wide) then sees the bass drum alone
};

// A note of a lead phrase: its sixteenth within the phrase, MIDI note, length in sixteenths.
struct MelodyNote {
    int step, note, length;
};
using Phrase = std::vector<MelodyNote>;  // four bars (64 sixteenths) or fewer

enum KickPattern {
    KickNone,
    KickPulse /* the first beat of each bar */,
    KickHalf /* beats 1 and 3 */,
    KickFour
};
enum BassPattern {
    BassNone,
    BassHeld,        // one soft note a bar
    BassOffbeat,     // eighths between the beats
    BassRolling,     // the three sixteenths after each beat
    BassDriving,     // rolling, with the octave and the fifth
    BassSyncopated,  // dotted figures with octave leaps
};
enum HatPattern { HatsNone, HatsOffbeat, HatsEighths, HatsSixteenths };
enum ArpPattern { ArpNone, ArpSlow, ArpRolling, ArpRising, ArpHigh };
enum LeadVoice { LeadSaw, LeadBell };

struct Section {
    int scene;         // index in SceneSchedule of the scene the section opens with
    const char* name;  // what the section is in the show's arc
    std::vector<const Chord*> chords;
    int barsPerChord;
    int kickNote;      // MIDI note of the bass drum's body, in the section's key
    int drumsFromBar;  // bars of the section before the drums come in
    KickPattern kick;
    BassPattern bass;
    double bassBrightness;  // 0 dark .. 1 open
    HatPattern hats;
    bool clap;
    double padLevel, padCutoffHz;
    ArpPattern arp;
    double arpBrightness;
    LeadVoice leadVoice;
    std::vector<const Phrase*> lead;  // one phrase per four bars from the section's first bar
    int leadTranspose;
    int buildBars;  // the last bars rise into the next cut: a snare roll and a riser
    double level;   // the section's level in the show's arc (1: the loudest)
};

extern const std::vector<Section> Arrangement;
// The last chord: struck on the beat LastChordBeat, it rings and fades out before the show ends.
extern const Chord FinalChord;
extern const int LastChordBeat;

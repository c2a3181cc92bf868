/*
 * Describes each sound effect and tune as voices on a SoundSynth and wraps the result in a clip. A
 * Make function sizes a buffer in seconds, adds tones, noise and notes at times within it, and
 * ends with Finish, which takes the clip's name and peak level. Samples are made later, when the
 * clip is first asked for them. Each synth has its own seed, so its noise is the same in every
 * run. SoundLibrary calls the Make functions in its constructor and hands the clips out through
 * its members, All and Find.
 */
#include "platform/audio/sound_library.h"

#include <initializer_list>

#include "platform/audio/sound_synth.h"

namespace arena {

namespace {

using Wave = SoundSynth::Wave;
using Envelope = SoundSynth::Envelope;

// Rendering scales a clip's loudest sample to this share of full scale, so the amplitudes inside a
// clip matter only against each other. An effect peaks at 0.9 * 32767, about 29490; music is set
// lower, at about 22937.
constexpr float kEffectPeak = 0.9f;
constexpr float kMusicPeak = 0.7f;

// Start and length are in beats, so a tune's tempo can change without touching its notes. At 0.5 s
// a beat, {1.5, 0.5, 76} starts at 0.75 s and lasts 0.25 s.
struct MusicNote {
    double beat;
    double beats;
    int midiNote;
};

void AddNotes(SoundSynth& synth, double secondsPerBeat, Wave wave, float amplitude, Envelope envelope,
              std::initializer_list<MusicNote> notes) {
    for (const MusicNote& note : notes) {
        synth.Note(note.beat * secondsPerBeat, note.beats * secondsPerBeat, note.midiNote, wave, amplitude, envelope);
    }
}

std::shared_ptr<const SoundClip> MakeFire() {
    SoundSynth synth(0.18, 101);
    // Glides are exponential, so the pitch falls fastest at first: halfway through, it is at the
    // square root of 1200 * 250, about 548 Hz, not at 725.
    synth.Tone(0.0, 0.15, Wave::Square, 1200.0f, 250.0f, 0.5f, {0.001f, 0.05f});
    synth.Noise(0.0, 0.08, 8000.0f, 2000.0f, 0.4f, {0.001f, 0.02f});
    return synth.Finish("fire", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakePick() {
    SoundSynth synth(0.14, 102);
    synth.Tone(0.0, 0.06, Wave::Sine, 660.0f, 660.0f, 0.6f, {0.002f, 0.03f});
    // Starts just as the first tone ends, a fifth higher (990 / 660 = 1.5), and runs to the end of
    // the buffer.
    synth.Tone(0.06, 0.08, Wave::Sine, 990.0f, 990.0f, 0.6f, {0.002f, 0.04f});
    return synth.Finish("pick", kEffectPeak);
}

// A rising C major chord. Notes start 0.07 s apart but last 0.22 s, so they overlap; the last one
// runs from 0.21 to 0.43 s and fits the 0.45 s buffer.
std::shared_ptr<const SoundClip> MakePrize() {
    SoundSynth synth(0.45, 103);
    int step = 0;
    for (int note : {84, 88, 91, 96}) {
        synth.Note(0.07 * step, 0.22, note, Wave::Triangle, 0.5f, {0.002f, 0.08f});
        ++step;
    }
    return synth.Finish("prize", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeScore() {
    SoundSynth synth(0.35, 104);
    // A decay of 0 means no decay: this short note holds its level, and only the second one dies
    // away.
    synth.Note(0.0, 0.09, 83, Wave::Square, 0.4f, {0.002f, 0.0f});
    synth.Note(0.09, 0.26, 88, Wave::Square, 0.4f, {0.002f, 0.1f});
    return synth.Finish("score", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeDie() {
    SoundSynth synth(1.0, 105);
    synth.Tone(0.0, 0.95, Wave::Saw, 440.0f, 70.0f, 0.5f, {0.01f, 0.4f});
    // Slightly off the first tone's pitch, so the two beat against each other, about 6 times a
    // second at the start (446 - 440) and slowing to 2 at the end.
    synth.Tone(0.0, 0.95, Wave::Square, 446.0f, 72.0f, 0.3f, {0.01f, 0.4f});
    synth.Noise(0.0, 0.3, 1500.0f, 300.0f, 0.2f, {0.005f, 0.1f});
    return synth.Finish("die", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeDamage() {
    SoundSynth synth(0.25, 106);
    synth.Tone(0.0, 0.22, Wave::Square, 240.0f, 110.0f, 0.5f, {0.002f, 0.08f});
    synth.Noise(0.0, 0.1, 3000.0f, 800.0f, 0.5f, {0.001f, 0.03f});
    return synth.Finish("damage", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeFootsteps() {
    // Two steps per loop; each has died away before the next one and before the loop point.
    SoundSynth synth(0.4, 107);
    synth.Noise(0.0, 0.12, 900.0f, 300.0f, 0.6f, {0.002f, 0.025f});
    synth.Tone(0.0, 0.1, Wave::Sine, 110.0f, 60.0f, 0.6f, {0.002f, 0.03f});
    // Placed half a loop after the first step, so looped steps stay evenly spaced; a little lower
    // and softer, so the two are not identical.
    synth.Noise(0.2, 0.12, 800.0f, 260.0f, 0.55f, {0.002f, 0.025f});
    synth.Tone(0.2, 0.1, Wave::Sine, 104.0f, 58.0f, 0.55f, {0.002f, 0.03f});
    return synth.Finish("footsteps", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeMissileFlight() {
    // Whole cycles of every tone (110 and 220 Hz over one second), so the loop point is seamless.
    SoundSynth synth(1.0, 108);
    // No attack, decay or end fade: any of them would be heard as a dip or jump at each repeat.
    // Turning the end fade off also makes the synth join the noise to its own start.
    const Envelope steady{0.0f, 0.0f, false};
    synth.Noise(0.0, 1.0, 1800.0f, 1800.0f, 0.5f, steady);
    synth.Tone(0.0, 1.0, Wave::Saw, 110.0f, 110.0f, 0.2f, steady);
    synth.Tone(0.0, 1.0, Wave::Sine, 220.0f, 220.0f, 0.15f, steady);
    return synth.Finish("missileFlight", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeHitEnemy() {
    SoundSynth synth(0.18, 109);
    synth.Noise(0.0, 0.1, 2500.0f, 600.0f, 0.6f, {0.001f, 0.03f});
    synth.Tone(0.0, 0.15, Wave::Square, 320.0f, 140.0f, 0.4f, {0.001f, 0.04f});
    return synth.Finish("hitEnemy", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeHitWall() {
    SoundSynth synth(0.15, 110);
    synth.Noise(0.0, 0.12, 1800.0f, 400.0f, 0.7f, {0.001f, 0.02f});
    synth.Tone(0.0, 0.1, Wave::Sine, 160.0f, 90.0f, 0.5f, {0.001f, 0.03f});
    return synth.Finish("hitWall", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeHitSteel() {
    // Inharmonic partials ring like struck metal.
    SoundSynth synth(0.5, 111);
    // Each row is a frequency, an amplitude and a decay time. Higher partials start softer and die
    // sooner: 0.15 s at 1250 Hz against 0.07 s at 3510 Hz.
    const float partials[][3] = {{1250.0f, 0.3f, 0.15f}, {1870.0f, 0.25f, 0.12f}, {2660.0f, 0.2f, 0.09f},
                                 {3510.0f, 0.15f, 0.07f}};
    for (const auto& partial : partials) {
        synth.Tone(0.0, 0.5, Wave::Sine, partial[0], partial[0], partial[1], {0.0005f, partial[2]});
    }
    synth.Noise(0.0, 0.02, 9000.0f, 9000.0f, 0.5f, {0.0005f, 0.005f});
    return synth.Finish("hitSteel", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeHitWood() {
    SoundSynth synth(0.18, 112);
    synth.Tone(0.0, 0.15, Wave::Triangle, 520.0f, 380.0f, 0.6f, {0.001f, 0.03f});
    // Starts and ends an octave above the tone before it, but gets there in 0.12 s instead of
    // 0.15, and more quietly.
    synth.Tone(0.0, 0.12, Wave::Sine, 1040.0f, 760.0f, 0.2f, {0.001f, 0.02f});
    synth.Noise(0.0, 0.05, 3000.0f, 1500.0f, 0.3f, {0.001f, 0.01f});
    return synth.Finish("hitWood", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeExplosion() {
    SoundSynth synth(1.3, 113);
    // The closing cutoff darkens the noise without making it quieter, because the synth makes up
    // for what the filter removes; the fall in loudness comes from the decay.
    synth.Noise(0.0, 1.3, 4000.0f, 150.0f, 0.8f, {0.002f, 0.35f});
    synth.Tone(0.0, 1.0, Wave::Sine, 70.0f, 30.0f, 0.6f, {0.002f, 0.3f});
    synth.Noise(0.0, 0.05, 10000.0f, 10000.0f, 0.4f, {0.0005f, 0.01f});
    return synth.Finish("explosion", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakePrizeAppear() {
    SoundSynth synth(0.6, 114);
    int step = 0;
    for (int note : {79, 84, 88, 91, 96}) {
        synth.Note(0.06 * step, 0.3, note, Wave::Sine, 0.5f, {0.002f, 0.08f});
        // Doubles the note 12 semitones, one octave, below and much softer. The fifth pair starts
        // at 0.24 s and ends at 0.54 s, inside the 0.6 s buffer.
        synth.Note(0.06 * step, 0.3, note - 12, Wave::Triangle, 0.15f, {0.002f, 0.08f});
        ++step;
    }
    return synth.Finish("prizeAppear", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeCrystalAlarm() {
    SoundSynth synth(1.2, 115);
    // Three cycles of 0.4 s fill the 1.2 s buffer. In each, the pitch rises for 0.2 s and falls
    // for 0.2 s, the second tone starting at the 1000 Hz where the first ended, over a steady low
    // tone.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const double at = 0.4 * cycle;
        synth.Tone(at, 0.2, Wave::Square, 700.0f, 1000.0f, 0.35f, {0.005f, 0.0f});
        synth.Tone(at + 0.2, 0.2, Wave::Square, 1000.0f, 700.0f, 0.35f, {0.005f, 0.0f});
        synth.Tone(at, 0.4, Wave::Sine, 350.0f, 350.0f, 0.2f, {0.005f, 0.0f});
    }
    return synth.Finish("crystalAlarm", kEffectPeak);
}

std::shared_ptr<const SoundClip> MakeMusicMatchStart() {
    // Four bars at 120 beats a minute over A minor, F, C and G; the last bar leads back to the first.
    constexpr double kBeat = 0.5;
    // 16 beats of 0.5 s give exactly 8 s, with no tail, so a repeat falls on the beat.
    SoundSynth synth(16 * kBeat, 116);
    AddNotes(synth, kBeat, Wave::Square, 0.22f, {0.005f, 0.25f},
             {{0, 1, 69}, {1, 0.5, 72}, {1.5, 0.5, 76}, {2, 1, 81}, {3, 0.5, 79}, {3.5, 0.5, 76},
              {4, 1, 77}, {5, 0.5, 76}, {5.5, 0.5, 72}, {6, 1.5, 69}, {7.5, 0.5, 72},
              {8, 1, 76}, {9, 0.5, 79}, {9.5, 0.5, 76}, {10, 1, 72}, {11, 0.5, 74}, {11.5, 0.5, 76},
              {12, 1, 74}, {13, 0.5, 71}, {13.5, 0.5, 67}, {14, 1, 74}, {15, 1, 71}});
    const int roots[] = {45, 41, 48, 43};
    for (int bar = 0; bar < 4; ++bar) {
        for (int eighth = 0; eighth < 8; ++eighth) {
            // The bass alternates between the bar's root and the octave above. In bar 2, eighth 3
            // starts at (8 + 1.5) * 0.5 = 4.75 s and plays 48 + 12 = 60.
            const int note = roots[bar] + (eighth % 2 == 1 ? 12 : 0);
            synth.Note((bar * 4 + eighth * 0.5) * kBeat, 0.5 * kBeat, note, Wave::Triangle, 0.35f, {0.003f, 0.12f});
        }
        for (int beat = 0; beat < 4; ++beat) {
            const double at = (bar * 4 + beat) * kBeat;
            // A falling low thump marks the first and third beats; the soft noise tick comes half
            // a beat after every beat.
            if (beat % 2 == 0) synth.Tone(at, 0.15, Wave::Sine, 120.0f, 45.0f, 0.5f, {0.001f, 0.06f});
            synth.Noise(at + 0.5 * kBeat, 0.05, 7000.0f, 7000.0f, 0.08f, {0.0005f, 0.015f});
        }
    }
    return synth.Finish("musicMatchStart", kMusicPeak);
}

std::shared_ptr<const SoundClip> MakeMusicGameOver() {
    // Two slow bars falling to a low A.
    constexpr double kBeat = 0.75;
    // The extra 0.5 s makes room for the last bass note, which starts at beat 6 and lasts 2.6
    // beats: 4.5 s to 6.45 s in a 6.5 s buffer.
    SoundSynth synth(8 * kBeat + 0.5, 117);
    AddNotes(synth, kBeat, Wave::Triangle, 0.4f, {0.01f, 0.5f},
             {{0, 1, 76}, {1, 1, 74}, {2, 1, 72}, {3, 1, 71}, {4, 2, 69}, {6, 2, 64}});
    AddNotes(synth, kBeat, Wave::Saw, 0.15f, {0.02f, 0.9f}, {{0, 2, 45}, {2, 2, 41}, {4, 2, 40}, {6, 2.6, 33}});
    return synth.Finish("musicGameOver", kMusicPeak);
}

std::shared_ptr<const SoundClip> MakeMusicLevelCleared() {
    // A rising fanfare in C that lands on a held top C.
    constexpr double kBeat = 60.0 / 140.0;
    // Seven beats at 140 a minute take 3 s, so the last chord is followed by half a second of
    // silence.
    SoundSynth synth(7 * kBeat + 0.5, 118);
    AddNotes(synth, kBeat, Wave::Square, 0.25f, {0.004f, 0.3f},
             {{0, 0.5, 72}, {0.5, 0.5, 76}, {1, 0.5, 79}, {1.5, 1.5, 84}, {3, 0.5, 81}, {3.5, 0.5, 83}, {4, 3, 84}});
    AddNotes(synth, kBeat, Wave::Triangle, 0.35f, {0.005f, 0.8f},
             {{0, 3, 48}, {0, 3, 55}, {3, 1, 53}, {3, 1, 57}, {4, 3, 48}, {4, 3, 55}, {4, 3, 60}});
    return synth.Finish("musicLevelCleared", kMusicPeak);
}

}  // namespace

SoundLibrary::SoundLibrary()
    : fire(MakeFire()),
      pick(MakePick()),
      prize(MakePrize()),
      score(MakeScore()),
      die(MakeDie()),
      damage(MakeDamage()),
      footsteps(MakeFootsteps()),
      missileFlight(MakeMissileFlight()),
      hitEnemy(MakeHitEnemy()),
      hitWall(MakeHitWall()),
      hitSteel(MakeHitSteel()),
      hitWood(MakeHitWood()),
      explosion(MakeExplosion()),
      prizeAppear(MakePrizeAppear()),
      crystalAlarm(MakeCrystalAlarm()),
      musicMatchStart(MakeMusicMatchStart()),
      musicGameOver(MakeMusicGameOver()),
      musicLevelCleared(MakeMusicLevelCleared()) {}

// The list is kept by hand. A clip missing from it would not be found by Find, nor uploaded ahead
// of its first play by AudioSystem.
std::vector<std::shared_ptr<const SoundClip>> SoundLibrary::All() const {
    return {fire,     pick,     prize,   score,     die,         damage,       footsteps,
            missileFlight, hitEnemy, hitWall, hitSteel, hitWood, explosion, prizeAppear,
            crystalAlarm, musicMatchStart, musicGameOver, musicLevelCleared};
}

// Compares the name given to Finish, not the member's name, so the two should be kept alike. The
// match is exact, including case.
std::shared_ptr<const SoundClip> SoundLibrary::Find(std::string_view name) const {
    for (const auto& clip : All()) {
        if (clip->Name() == name) return clip;
    }
    return nullptr;
}

}  // namespace arena

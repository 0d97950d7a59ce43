// The songs that ship in the bundle's "Music" folder, so that a new user has something to put
// under a movie before adding songs of their own: three short instrumentals synthesised here
// (chords, bass, drums and a melody from a seeded random walk), each written as AAC in an M4A
// file with its title, artist and album tags and a drawn cover picture.
#include "tools/resgen/external.h"
#include "tools/resgen/fonts.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace vf::resgen {
namespace {

// The same constant sizes the mix, times each sample and tells ffmpeg the input rate. If these
// differed, the songs would play at the wrong speed and pitch.
constexpr int kRate = 44100;
constexpr double kTwoPi = 2 * M_PI;

// Equal temperament around note 69 at 440 Hz. Twelve steps double the frequency, so note 57 gives
// 440 * 2^-1 = 220 Hz.
double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Each value selects a waveform and envelope in Mix::note, and how long a note rings after its
// written length.
enum class Voice { Pluck, Pad, Bass, Lead, Keys, Bell };

// A stereo mix in doubles; instruments add into it, pcm() limits and fades it.
class Mix {
public:
    explicit Mix(double seconds) : frames_(static_cast<int>(seconds * kRate)), left_(frames_), right_(frames_) {}

    double seconds() const { return static_cast<double>(frames_) / kRate; }

    // One note: `pan` from -1 (left) to 1 (right).
    void note(double start, double length, int midi, double gain, double pan, Voice voice) {
        const double hz = midiToHz(midi);
        // The start must not be negative, because the loop below checks only the upper end of the
        // buffers.
        const int s0 = static_cast<int>(start * kRate);
        // Let plucked and struck notes ring past their written length.
        const double ring = voice == Voice::Pad ? 0.6 : voice == Voice::Lead ? 0.08 : 0.9;
        // The ring is cut off after this many frames. By then the release has fallen to exp(-1 /
        // 0.35), about 0.06, so little is lost at the cut.
        const int n = static_cast<int>((length + ring) * kRate);
        for (int i = 0; i < n && s0 + i < frames_; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // Full level up to the written length, then an exponential fall that starts at exp(0)
            // = 1, so there is no jump where the two parts meet.
            const double release = t < length ? 1.0 : std::exp(-(t - length) / (ring * 0.35));
            double v = 0;
            switch (voice) {
            case Voice::Pluck:
                // The upper partials fade faster than the fundamental, so the tone starts bright
                // and turns mellow. The 4 ms ramp softens the attack, and the last factor lets the
                // string die away even while the note is held.
                v = (std::sin(kTwoPi * hz * t) + 0.35 * std::sin(2 * kTwoPi * hz * t) * std::exp(-t * 6) +
                     0.12 * std::sin(3 * kTwoPi * hz * t) * std::exp(-t * 9)) *
                    std::min(1.0, t / 0.004) * std::exp(-t / 0.35);
                break;
            case Voice::Pad:
                // Three slightly detuned sines beat slowly against each other. At 220 Hz the
                // second one runs at 221.1 Hz, which gives about one swell a second. Nothing
                // decays here, so only the release ends a pad.
                v = (0.5 * std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * hz * 1.005 * t) +
                     0.2 * std::sin(kTwoPi * hz * 0.996 * t + 1.0) + 0.08 * std::sin(2 * kTwoPi * hz * t)) *
                    std::min(1.0, t / 0.45);
                break;
            case Voice::Bass:
                v = (std::sin(kTwoPi * hz * t) + 0.3 * std::sin(2 * kTwoPi * hz * t) * std::exp(-t * 8)) *
                    std::min(1.0, t / 0.006) * std::exp(-t / 0.5);
                break;
            case Voice::Lead: {
                // A soft square-ish tone with a gentle vibrato that sets in after the attack.
                const double vib = 1.0 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.3);
                const double phase = kTwoPi * hz * vib * t;
                // Odd partials only, as in a square wave, but weaker. The level settles at three
                // quarters instead of dying away, so a long melody note stays audible until its
                // release.
                v = (std::sin(phase) + std::sin(3 * phase) / 5 + std::sin(5 * phase) / 12) * std::min(1.0, t / 0.02) *
                    (0.75 + 0.25 * std::exp(-t / 0.2));
                break;
            }
            case Voice::Keys:
                // An electric piano: a sine with a quickly fading bell partial.
                v = (std::sin(kTwoPi * hz * t) + 0.4 * std::sin(kTwoPi * hz * 3.5 * t) * std::exp(-t * 10) +
                     0.15 * std::sin(2 * kTwoPi * hz * t)) *
                    std::min(1.0, t / 0.003) * std::exp(-t / 0.9);
                break;
            case Voice::Bell:
                // The partials at 2.76 and 5.4 times the pitch are not whole multiples, which
                // makes the tone metallic. The higher one fades twice as fast.
                v = (std::sin(kTwoPi * hz * t) + 0.25 * std::sin(kTwoPi * hz * 2.76 * t) * std::exp(-t * 4) +
                     0.1 * std::sin(kTwoPi * hz * 5.4 * t) * std::exp(-t * 8)) *
                    std::min(1.0, t / 0.002) * std::exp(-t / 0.6);
                break;
            }
            add(s0 + i, v * release * gain, pan);
        }
    }

    // Spreads the notes evenly from -spread to +spread in the order given: three notes with spread
    // 0.6 land at -0.6, 0 and 0.6. A single note goes to the centre, which also avoids dividing by
    // zero. The gain applies to each note, so a bigger chord is louder.
    void chord(double start, double length, const std::vector<int>& notes, double gain, Voice voice, double spread) {
        for (size_t k = 0; k < notes.size(); ++k) {
            const double pan = notes.size() > 1 ? spread * (2.0 * k / (notes.size() - 1) - 1.0) : 0.0;
            note(start, length, notes[k], gain, pan, voice);
        }
    }

    // A bass drum: a sine falling from 110 Hz to 45 Hz.
    void kick(double start, double gain) {
        const int s0 = static_cast<int>(start * kRate);
        // The frequency changes from sample to sample, so the phase is summed step by step. Taking
        // sin(frequency * t) instead would bend the pitch wrongly.
        double phase = 0;
        // A third of a second is enough: the envelope exp(-9t) is down to about 0.05 by then.
        for (int i = 0; i < kRate / 3 && s0 + i < frames_; ++i) {
            const double t = static_cast<double>(i) / kRate;
            phase += kTwoPi * (45 + 65 * std::exp(-t * 30)) / kRate;
            add(s0 + i, std::sin(phase) * std::exp(-t * 9) * gain, 0);
        }
    }

    // Noise through a one-pole high pass, with a body tone for the snare.
    void noise(double start, double decaySeconds, double gain, double pan, double body, Rng& rng) {
        const int s0 = static_cast<int>(start * kRate);
        // Six decay times bring the envelope to exp(-6), about 0.0025. A decay of 0.07 s therefore
        // runs for 0.42 s.
        const int n = static_cast<int>(decaySeconds * 6 * kRate);
        double last = 0;
        for (int i = 0; i < n && s0 + i < frames_; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // One random number is drawn per frame from the caller's generator, so changing the
            // length or number of hits alters the noise of the later ones.
            const double white = rng.range(-1.0, 1.0);
            // The difference between neighbouring samples cancels slow movement and keeps the
            // hiss.
            const double high = white - last;
            last = white;
            // A body of 0 leaves pure noise, which the songs use for the hi-hat ticks. A positive
            // value is the frequency in Hz of a short tone under the noise.
            const double tone = body > 0 ? std::sin(kTwoPi * body * t) * std::exp(-t * 25) : 0.0;
            add(s0 + i, (0.6 * high + tone) * std::exp(-t / decaySeconds) * gain, pan);
        }
    }

    // 16-bit stereo, amplified by `gain` into a soft limiter, faded in and out.
    std::vector<int16_t> pcm(double fadeIn, double fadeOut, double gain = 1.0) const {
        // Left and right samples alternate, the layout that encodeSong announces to ffmpeg as
        // two-channel s16le.
        std::vector<int16_t> out(static_cast<size_t>(frames_) * 2);
        const double length = seconds();
        for (int i = 0; i < frames_; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // Both fade times must be above zero, since they are divisors. The fade out is
            // measured back from the end of the buffer, not from the last note.
            const double fade = std::min(1.0, t / fadeIn) * std::clamp((length - t) / fadeOut, 0.0, 1.0);
            // tanh stays within -1 and 1, so the result stays within 30000 and fits 16 bits
            // however many notes pile up. A mix value of 1.0 at gain 1 gives tanh(1.1) * 30000,
            // about 24000.
            out[2 * i] = static_cast<int16_t>(std::tanh(left_[i] * 1.1 * gain) * fade * 30000);
            out[2 * i + 1] = static_cast<int16_t>(std::tanh(right_[i] * 1.1 * gain) * fade * 30000);
        }
        return out;
    }

private:
    // Even a hard pan keeps some sound on the far side: pan 1 scales left by 0.3 and right by 1.7.
    // There is no bounds check, so callers must keep the frame below frames_.
    void add(int frame, double v, double pan) {
        left_[frame] += v * (1 - pan * 0.7);
        right_[frame] += v * (1 + pan * 0.7);
    }

    // Must stay declared before the buffers: members are initialised in declaration order, and the
    // constructor sizes both vectors from it.
    int frames_;
    std::vector<double> left_, right_;
};

// Times are in beats, so the melody does not depend on the tempo. Each song multiplies them by its
// own beat length in seconds.
struct Note {
    double beat;    // from the start of the phrase
    double length;  // in beats
    int midi;
};

// A melody over one pass of `chords` (one chord a bar): strong beats land on a chord tone near
// the last note, the steps between walk the scale; some steps rest.
std::vector<Note> walkMelody(Rng& rng, const std::vector<std::vector<int>>& chords, int beatsPerBar,
                             const std::vector<int>& scale, int low, int high, double restChance) {
    // Compares pitch classes, with C as 0. The extra + 12 keeps the remainder positive for
    // negative notes.
    auto inScale = [&](int midi) { return std::find(scale.begin(), scale.end(), ((midi % 12) + 12) % 12) != scale.end(); };
    // The scale notes from low to high in rising order, so one index step is one scale step. For G
    // major pentatonic from 67 to 83 this gives 67, 69, 71, 74, 76, 79, 81, 83. The range must
    // hold at least one scale note, because the code below indexes the ladder without checking.
    std::vector<int> ladder;
    for (int m = low; m <= high; ++m)
        if (inScale(m)) ladder.push_back(m);
    // On a tie the lower note wins. sunnySteps starts from (67 + 83) / 2 = 75, midway between 74
    // and 76, and so begins at 74.
    auto nearestIndex = [&](int midi) {
        int best = 0;
        for (int i = 0; i < static_cast<int>(ladder.size()); ++i)
            if (std::abs(ladder[i] - midi) < std::abs(ladder[best] - midi)) best = i;
        return best;
    };
    std::vector<Note> notes;
    int current = nearestIndex((low + high) / 2);
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        // Two steps a beat, so the melody moves in eighth notes.
        for (int step = 0; step < beatsPerBar * 2; ++step) {
            const bool downbeat = step == 0;
            const bool onBeat = step % 2 == 0;
            // The first step of a bar never rests, which keeps the tune tied to each chord change.
            // A rest leaves the current note as it was, so the walk resumes from there.
            if (!downbeat && rng.uniform() < restChance) continue;
            if (onBeat) {
                // The chord tone (any octave) nearest the current note.
                int best = -1;
                // Distance is counted in ladder steps, not semitones. If the current note is
                // already a chord tone it is repeated. When one above and one below are equally
                // near, a random draw decides, so the tune does not always lean the same way.
                for (int i = 0; i < static_cast<int>(ladder.size()); ++i) {
                    const bool chordTone = std::any_of(chords[bar].begin(), chords[bar].end(),
                                                       [&](int c) { return (c - ladder[i]) % 12 == 0; });
                    if (chordTone && (best < 0 || std::abs(i - current) < std::abs(best - current) ||
                                      (std::abs(i - current) == std::abs(best - current) && rng.uniform() < 0.5)))
                        best = i;
                }
                // If the ladder holds no tone of this chord, the current note simply stays.
                if (best >= 0) current = best;
            } else {
                const int move = rng.below(5) - 2;  // -2 .. 2 scale steps
                // At either end of the ladder the walk stops instead of leaving the range.
                current = std::clamp(current + move, 0, static_cast<int>(ladder.size()) - 1);
            }
            notes.push_back({static_cast<double>(bar * beatsPerBar) + step * 0.5, 0.5, ladder[current]});
        }
    }
    // Each note holds until the next one starts (at most a beat and a half).
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        notes[i].length = std::min(1.5, notes[i + 1].beat - notes[i].beat);
    if (!notes.empty()) notes.back().length = 1.5;
    return notes;
}

// All that encodeSong needs for one file. The song functions fill it by position, so a change in
// member order must be made there too.
struct Song {
    QString file;
    QString title;
    QString artist;
    QString album;
    QColor top, bottom;          // the cover's gradient
    std::vector<int16_t> pcm;
};

// "Sunny Steps": a bright pop loop in G major, 116 bpm, twelve bars.
Song sunnySteps() {
    const double beat = 60.0 / 116;
    // One row per bar: the bass root first, then three upper notes. The parts below pick notes by
    // these positions, and the melody uses only the pitch classes.
    const std::vector<std::vector<int>> chords = {{43, 55, 59, 62}, {38, 54, 57, 62}, {40, 55, 59, 64}, {36, 55, 60, 64}};
    const int bars = 12;
    // The extra 1.2 s after the last bar makes room for the closing chord.
    Mix mix(bars * 4 * beat + 1.2);
    Rng rng(1401);
    // The tune is drawn before any drum uses the generator, so editing the drums leaves the melody
    // alone.
    const auto tune = walkMelody(rng, chords, 4, {7, 9, 11, 2, 4}, 67, 83, 0.3);  // G major pentatonic
    for (int bar = 0; bar < bars; ++bar) {
        const double start = bar * 4 * beat;
        const auto& chord = chords[bar % 4];
        // Plucked eighths through the upper chord tones, an octave up.
        const int order[] = {1, 2, 3, 2, 1, 2, 3, 2};
        for (int e = 0; e < 8; ++e)
            mix.note(start + e * beat / 2, beat / 2, chord[order[e]] + 12, 0.07, e % 2 ? 0.45 : -0.45, Voice::Pluck);
        // Bass pulsing on the root.
        for (int e = 0; e < 8; ++e) mix.note(start + e * beat / 2, beat * 0.4, chord[0] - 12 + (e == 7 ? 7 : 0), 0.16, 0, Voice::Bass);
        if (bar >= 2) {
            mix.kick(start, 0.55);
            mix.kick(start + 2 * beat, 0.5);
            mix.kick(start + 2.5 * beat, 0.3);
            mix.noise(start + beat, 0.07, 0.16, 0.1, 190, rng);
            mix.noise(start + 3 * beat, 0.07, 0.16, 0.1, 190, rng);
        }
        for (int e = 0; e < 8; ++e) mix.noise(start + e * beat / 2, 0.012, e % 2 ? 0.05 : 0.03, 0.4, 0, rng);
        // The tune covers four bars and plays twice, in bars 4 to 7 and 8 to 11. Each bar picks
        // its own notes: in bar 6, a note at beat 9.5 belongs to phrase bar 2 and starts 9.5 - 8 =
        // 1.5 beats into the bar.
        if (bar >= 4 && bar < 12)
            for (const Note& n : tune)
                if (static_cast<int>(n.beat / 4) == bar % 4)
                    mix.note(start + (n.beat - (bar % 4) * 4) * beat, n.length * beat * 0.9, n.midi, 0.09, -0.1, Voice::Lead);
    }
    mix.chord(bars * 4 * beat, 1.0, {43, 55, 59, 62, 67}, 0.05, Voice::Pluck, 0.5);
    return {QStringLiteral("sunny-steps.m4a"), QStringLiteral("Sunny Steps"), QStringLiteral("The Reel Synths"),
            QStringLiteral("Little Tunes"), colors::sun(), colors::orange(), mix.pcm(0.05, 1.0)};
}

// "Night Drive": a steady synth groove in A minor, 100 bpm, ten bars.
Song nightDrive() {
    const double beat = 60.0 / 100;
    const std::vector<std::vector<int>> chords = {{45, 57, 60, 64}, {41, 57, 60, 65}, {36, 55, 60, 64}, {43, 55, 59, 62}};
    const int bars = 10;
    Mix mix(bars * 4 * beat + 1.5);
    Rng rng(1402);
    const auto tune = walkMelody(rng, chords, 4, {9, 11, 0, 2, 4, 5, 7}, 64, 81, 0.45);  // A natural minor
    for (int bar = 0; bar < bars; ++bar) {
        const double start = bar * 4 * beat;
        const auto& chord = chords[bar % 4];
        // The root is left to the bass. The pad rings 0.6 s past the bar line while the next one
        // swells in, so the chords blend.
        mix.chord(start, 4 * beat, {chord[1], chord[2], chord[3]}, 0.045, Voice::Pad, 0.6);
        // Octave bass in eighths.
        for (int e = 0; e < 8; ++e) mix.note(start + e * beat / 2, beat * 0.35, chord[0] - 12 + (e % 2 ? 12 : 0), 0.15, 0, Voice::Bass);
        if (bar >= 1) {
            for (int b = 0; b < 4; ++b) mix.kick(start + b * beat, 0.5);
            mix.noise(start + beat, 0.09, 0.17, -0.1, 170, rng);
            mix.noise(start + 3 * beat, 0.09, 0.17, -0.1, 170, rng);
            for (int e = 0; e < 8; ++e)
                if (e % 2) mix.noise(start + e * beat / 2, 0.03, 0.05, 0.35, 0, rng);
        }
        // The melody enters at its third bar, since bar 2 maps to phrase bar 2. That keeps it over
        // the chords it was written for; starting from its first bar here would clash.
        if (bar >= 2 && bar < 10)
            for (const Note& n : tune)
                if (static_cast<int>(n.beat / 4) == bar % 4)
                    mix.note(start + (n.beat - (bar % 4) * 4) * beat, n.length * beat * 0.85, n.midi, 0.085, 0.15, Voice::Lead);
    }
    mix.chord(bars * 4 * beat, 1.5, {45, 57, 60, 64}, 0.05, Voice::Pad, 0.6);
    // The music ends at 24 s and the mix at 25.5 s, so the 1.5 s fade out falls exactly on the
    // closing chord.
    return {QStringLiteral("night-drive.m4a"), QStringLiteral("Night Drive"), QStringLiteral("The Reel Synths"),
            QStringLiteral("Little Tunes"), colors::violet(), colors::ink(), mix.pcm(0.3, 1.5)};
}

// "Paper Boats": a gentle waltz in F major, 84 beats a minute, twelve bars of three.
Song paperBoats() {
    const double beat = 60.0 / 84;
    const std::vector<std::vector<int>> chords = {{41, 57, 60, 65}, {38, 57, 62, 65}, {46, 58, 62, 65}, {36, 55, 60, 64}};
    const int bars = 12;
    Mix mix(bars * 3 * beat + 2.0);
    Rng rng(1403);
    const auto tune = walkMelody(rng, chords, 3, {5, 7, 9, 0, 2}, 72, 88, 0.35);  // F major pentatonic
    for (int bar = 0; bar < bars; ++bar) {
        const double start = bar * 3 * beat;
        const auto& chord = chords[bar % 4];
        // Oom-pah-pah: the root, then the chord twice.
        mix.note(start, beat, chord[0], 0.16, -0.1, Voice::Keys);
        for (int b = 1; b < 3; ++b) mix.chord(start + b * beat, beat * 0.8, {chord[1], chord[2], chord[3]}, 0.05, Voice::Keys, 0.4);
        mix.chord(start, 3 * beat, {chord[1] + 12, chord[3] + 12}, 0.02, Voice::Pad, 0.7);
        for (int e = 0; e < 6; ++e) mix.noise(start + e * beat / 2, 0.02, e % 2 ? 0.025 : 0.04, 0.3, 0, rng);
        // With three beats a bar the phrase is 12 beats long, so bar lookup divides by 3: a note
        // at beat 7.5 falls in phrase bar 2, 1.5 beats in.
        if (bar >= 4)
            for (const Note& n : tune)
                if (static_cast<int>(n.beat / 3) == bar % 4)
                    mix.note(start + (n.beat - (bar % 4) * 3) * beat, n.length * beat, n.midi, 0.08, 0.2, Voice::Bell);
    }
    mix.chord(bars * 3 * beat, 2.0, {41, 53, 57, 60, 65}, 0.06, Voice::Keys, 0.5);
    // The parts here are quiet, so a gain of 1.6 drives them further into the limiter.
    return {QStringLiteral("paper-boats.m4a"), QStringLiteral("Paper Boats"), QStringLiteral("Studio Waltz Trio"),
            QStringLiteral("Little Tunes"), colors::sky(), colors::mint(), mix.pcm(0.05, 2.0, 1.6)};
}

// A square cover: the song's gradient, a few soft rings and its title.
QImage drawCover(const Song& song) {
    const int side = 240;
    QImage image = canvas(side, side, Qt::white);
    QPainter p(&image);
    prepare(p);
    QLinearGradient fill(0, 0, side, side);
    fill.setColorAt(0, song.top);
    fill.setColorAt(1, song.bottom);
    p.fillRect(image.rect(), fill);
    // Seeding from the title gives each song its own arrangement of circles.
    Rng rng(static_cast<uint64_t>(qHash(song.title)));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        const double r = rng.range(20, 90);
        p.setBrush(withAlpha(Qt::white, 30 + rng.below(40)));
        p.drawEllipse(QPointF(rng.range(0, side), rng.range(0, side * 0.6)), r, r);
    }
    // The text is painted after the circles, since a large one can reach down into the title's
    // area.
    drawFittedText(p, song.title, sansFont(34, QFont::Bold), QRectF(16, side * 0.62, side - 32, 44), Qt::white,
                   withAlpha(Qt::black, 90), 2);
    drawFittedText(p, song.artist, sansFont(17), QRectF(16, side * 0.62 + 46, side - 32, 26), withAlpha(Qt::white, 230));
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

bool encodeSong(const Song& song, const QString& folder, const QString& work) {
    const QString cover = QDir(work).filePath(QFileInfo(song.file).completeBaseName() + QStringLiteral("-cover.jpg"));
    // The cover must be on disk before ffmpeg starts, as it is the second input.
    if (!drawCover(song).save(cover, "JPG", 82)) {
        std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(cover));
        return false;
    }
    PipedProgram ffmpeg;
    // Order matters: options before an -i describe that input. Raw samples have no header, so
    // format, rate and channel count must be given. The two -map pairs take sound from the pipe
    // and the picture from the JPEG, which is copied unchanged and marked as attached art instead
    // of a video track. The bitexact flag keeps run-dependent data out of the file, and faststart
    // puts the index at the front.
    const QStringList args = {
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QString::number(kRate),
        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-i"), QStringLiteral("-"),
        QStringLiteral("-i"), cover,
        QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
        QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
        QStringLiteral("-metadata"), QStringLiteral("title=") + song.title,
        QStringLiteral("-metadata"), QStringLiteral("artist=") + song.artist,
        QStringLiteral("-metadata"), QStringLiteral("album=") + song.album,
        QStringLiteral("-fflags"), QStringLiteral("+bitexact"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"), QDir(folder).filePath(song.file)};
    if (!ffmpeg.start(QStringLiteral("ffmpeg"), args)) return false;
    const char* bytes = reinterpret_cast<const char*>(song.pcm.data());
    const qint64 total = static_cast<qint64>(song.pcm.size() * sizeof(int16_t));
    // Sends 64 KiB at a time, with a shorter last piece. "Sunny Steps" has 4591264 bytes, which
    // makes 70 full pieces and one of 3744.
    for (qint64 at = 0; at < total; at += 1 << 16) {
        if (!ffmpeg.write(bytes + at, std::min<qint64>(1 << 16, total - at))) {
            // The process is finished on this path as well, before reporting the failure.
            ffmpeg.finish();
            std::fprintf(stderr, "resgen: the encoder stopped taking sound for %s\n", qPrintable(song.file));
            return false;
        }
    }
    // Taking all the samples does not prove success: ffmpeg can still fail while writing the file,
    // so its final result decides.
    if (!ffmpeg.finish()) {
        std::fprintf(stderr, "resgen: encoding %s failed\n", qPrintable(song.file));
        return false;
    }
    return true;
}

}  // namespace

bool makeSongs(const Output& out) {
    const QString folder = QDir(out.resources).filePath(QStringLiteral("Music"));
    QDir().mkpath(folder);
    // The list holds functions, not songs, so each song is synthesised just before encoding and
    // its samples are freed before the next. The first failure stops the run; files already
    // written stay.
    for (const auto& make : std::vector<std::function<Song()>>{sunnySteps, nightDrive, paperBoats}) {
        if (!encodeSong(make(), folder, out.work)) return false;
    }
    return true;
}

}  // namespace vf::resgen

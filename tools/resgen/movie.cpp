// The sample movies a new user can edit at once: 12 seconds of the animated sunset with a
// gentle synthesised tune. "sample.mov" is 1280 x 720; "sample-portrait.mov" is stored as a
// phone stores a portrait recording: 1280 x 720 frames shown turned a quarter turn (720 x 1280).
#include "tools/resgen/display_matrix.h"
#include "tools/resgen/external.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"
#include "tools/resgen/scenes.h"

#include <QDir>
#include <QFile>
#include <QTransform>
#include <QtEndian>
#include <QtMath>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vf::resgen {
namespace {

constexpr double kSeconds = 12.0;
constexpr int kFps = 30;
constexpr int kRate = 44100;

double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A calm four-chord loop: warm pad, plucked arpeggio and a soft bass. 100 bpm, 5 bars of 2.4 s.
std::vector<int16_t> synthesiseTune() {
    const int frames = static_cast<int>(kSeconds * kRate);
    std::vector<double> left(frames, 0.0), right(frames, 0.0);
    const double beat = 0.6;
    // C major 7, A minor 7, F major 7, G6, C major 9: MIDI notes.
    const std::vector<std::vector<int>> chords = {
        {48, 55, 60, 64, 67, 71}, {45, 52, 57, 60, 64, 67}, {41, 48, 53, 57, 60, 64}, {43, 50, 55, 59, 62, 64}, {48, 55, 60, 64, 67, 74}};
    auto add = [&](double start, double length, double hz, double gain, double pan, double attack, double decay, bool pluck) {
        const int s0 = static_cast<int>(start * kRate);
        const int n = static_cast<int>(length * kRate);
        for (int i = 0; i < n && s0 + i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = std::min(1.0, t / attack) * std::exp(-t / decay);
            double v = std::sin((2 * M_PI) * hz * t);
            if (pluck) v += 0.35 * std::sin(2 * (2 * M_PI) * hz * t) * std::exp(-t * 6) + 0.12 * std::sin(3 * (2 * M_PI) * hz * t) * std::exp(-t * 9);
            else v = 0.6 * v + 0.4 * std::sin((2 * M_PI) * hz * 1.004 * t);  // slight detune for width
            v *= env * gain;
            left[s0 + i] += v * (1 - pan) ;
            right[s0 + i] += v * (1 + pan);
        }
    };
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        const double start = bar * 4 * beat;
        const auto& chord = chords[bar];
        const bool last = bar + 1 == chords.size();
        // Pad: the upper chord tones, swelling in.
        for (size_t k = 1; k < chord.size() - 1; ++k)
            add(start, 4 * beat + (last ? 1.0 : 0.3), midiToHz(chord[k]), 0.045, (k % 2 ? -0.3 : 0.3), 0.5, last ? 1.6 : 3.0, false);
        // Bass on beats one and three.
        add(start, 2 * beat, midiToHz(chord[0] - 12), 0.22, 0, 0.01, 0.5, true);
        if (!last) add(start + 2 * beat, 2 * beat, midiToHz(chord[0] - 12), 0.18, 0, 0.01, 0.45, true);
        // Arpeggio in eighths, up then down through the chord an octave higher.
        const int order[] = {1, 2, 3, 4, 5, 4, 3, 2};
        const int steps = last ? 3 : 8;
        for (int e = 0; e < steps; ++e) {
            const int note = chord[order[e]] + 12;
            add(start + e * beat / 2, 1.2, midiToHz(note), 0.11, (e % 2 ? 0.35 : -0.35), 0.004, 0.32, true);
        }
    }
    std::vector<int16_t> pcm(frames * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double fade = std::min(1.0, t / 0.2) * std::min(1.0, (kSeconds - t) / 1.2);
        pcm[2 * i] = static_cast<int16_t>(std::clamp(std::tanh(left[i] * 1.2) * fade, -1.0, 1.0) * 30000);
        pcm[2 * i + 1] = static_cast<int16_t>(std::clamp(std::tanh(right[i] * 1.2) * fade, -1.0, 1.0) * 30000);
    }
    return pcm;
}

bool writeWav(const QString& path, const std::vector<int16_t>& pcm) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    QByteArray header;
    auto u32 = [&](uint32_t v) { char b[4]; qToLittleEndian(v, b); header.append(b, 4); };
    auto u16 = [&](uint16_t v) { char b[2]; qToLittleEndian(v, b); header.append(b, 2); };
    header.append("RIFF");
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16); u16(1); u16(2); u32(kRate); u32(kRate * 4); u16(4); u16(16);
    header.append("data");
    u32(dataBytes);
    file.write(header);
    QByteArray body(reinterpret_cast<const char*>(pcm.data()), static_cast<qsizetype>(dataBytes));
    // The buffer is host order; WAV wants little endian, which this machine is.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "WAV samples are written in host order");
    return file.write(body) == body.size();
}

QImage movieFrame(QSize upright, double t) {
    QImage frame = canvas(upright.width(), upright.height(), Qt::black);
    QPainter p(&frame);
    prepare(p);
    paintLandscape(p, frame.size(), t);
    paintMovieTitle(p, frame.size(), t);
    p.end();
    return frame.convertToFormat(QImage::Format_RGB32);
}

// Paints every frame and pipes it to the ffmpeg program with the tune beside it.
bool encodeMovie(const QString& target, const QString& audio, QSize upright, bool turned, const QString& still) {
    const QSize stored = turned ? upright.transposed() : upright;
    PipedProgram ffmpeg;
    const QStringList args = {
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
        QStringLiteral("-s"), QStringLiteral("%1x%2").arg(stored.width()).arg(stored.height()),
        QStringLiteral("-r"), QString::number(kFps), QStringLiteral("-i"), QStringLiteral("-"),
        QStringLiteral("-i"), audio,
        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("slow"),
        QStringLiteral("-crf"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-g"), QStringLiteral("60"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-shortest"), target};
    if (!ffmpeg.start(QStringLiteral("ffmpeg"), args)) return false;
    const int count = static_cast<int>(kSeconds * kFps);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kFps;
        QImage frame = movieFrame(upright, t);
        if (i == count / 2) frame.save(still);
        // Stored frames are the upright picture turned a quarter turn anticlockwise; the player
        // turns them back with the display matrix.
        if (turned) frame = frame.transformed(QTransform().rotate(-90));
        if (!ffmpeg.write(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes())) {
            std::fprintf(stderr, "resgen: the encoder stopped taking frames\n");
            ffmpeg.finish();
            return false;
        }
    }
    if (!ffmpeg.finish()) {
        std::fprintf(stderr, "resgen: encoding %s failed\n", qPrintable(target));
        return false;
    }
    return true;
}

}  // namespace

bool makeMovies(const Output& out) {
    const QString audio = QDir(out.work).filePath(QStringLiteral("sample-tune.wav"));
    if (!writeWav(audio, synthesiseTune())) return false;
    QDir().mkpath(QDir(out.resources).filePath(QStringLiteral("files")));
    if (!encodeMovie(out.file(QStringLiteral("sample.mov")), audio, QSize(1280, 720), false,
                     QDir(out.work).filePath(QStringLiteral("movie-still.png"))))
        return false;
    const QString turned = QDir(out.work).filePath(QStringLiteral("portrait-stored.mov"));
    if (!encodeMovie(turned, audio, QSize(720, 1280), true, QDir(out.work).filePath(QStringLiteral("movie-portrait-still.png"))))
        return false;
    return remuxAsPortraitRecording(turned, out.file(QStringLiteral("sample-portrait.mov")));
}

}  // namespace vf::resgen

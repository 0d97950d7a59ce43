// The ten looping overlay animations gif_1.gif ... gif_10.gif and their strip thumbnails
// th_1.gif ... th_10.gif. Frames are painted here; the ffmpeg program builds each GIF's palette
// and writes the file with every frame's own delay.
#include "tools/resgen/external.h"
#include "tools/resgen/fonts.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"
#include "tools/resgen/scenes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>
#include <functional>
#include <vector>

namespace vf::resgen {
namespace {

// The painters draw straight in these pixels. Positions follow this constant, but many sizes,
// sways and line widths are plain pixel numbers, so changing it alone would alter the proportions.
constexpr int kGifSide = 360;

// One row of the table below. The painter has to give the same picture for phase 0 and phase 1, or
// the loop jumps when it restarts. The transparent flag picks the palette settings in encodeGif
// and the overlay's opacity in thumbnail.
struct Animation {
    const char* title;  // shown on the thumbnail
    int frames;
    bool transparent;
    // Paints frame i of n; phase = i / n runs once round the loop.
    std::function<void(QPainter&, double phase, int frame)> paint;
    // Delay of frame i in hundredths of a second.
    std::function<int(int frame)> delay;
};

// Also brings negative values into range: -0.56 has floor -1 and gives 0.44. The fireworks rely on
// this for bursts that run across the loop's end.
double wrap01(double x) { return x - std::floor(x); }
constexpr double kTau = 2 * M_PI;

void sparkles(QPainter& p, double phase, int) {
    // The seed is the same on every frame, so each sparkle gets the same place, offset and size
    // again and only the phase changes it. All random draws come before the skip below; a draw
    // placed after it would shift the values of every later sparkle.
    Rng rng(101);
    for (int i = 0; i < 34; ++i) {
        const QPointF at(rng.range(10, kGifSide - 10), rng.range(10, kGifSide - 10));
        const double offset = rng.uniform(), size = rng.range(7, 22);
        const double life = std::sin(kTau * wrap01(phase + offset) / 2);  // 0 -> 1 -> 0 once per loop
        if (life < 0.08) continue;
        const QColor c = i % 4 == 0 ? colors::sun() : (i % 4 == 1 ? QColor(255, 236, 250) : (i % 4 == 2 ? colors::pink() : Qt::white));
        p.fillPath(sparklePath(at, size * life, 0.16), c);
        if (size > 16) p.fillPath(sparklePath(at, size * life * 0.45, 0.5), Qt::white);
    }
}

void snow(QPainter& p, double phase, int) {
    Rng rng(202);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 70; ++i) {
        const double x0 = rng.range(0, kGifSide), y0 = rng.range(0, kGifSide);
        const double depth = rng.range(0.4, 1.0);
        const int laps = depth > 0.75 ? 2 : 1;  // nearer flakes fall faster, still whole laps
        // A flake travels whole frame heights per loop, so it ends where it began. With y0 = 300
        // and one lap, phase 0.5 gives 480, which wraps to 120. The sway below is multiplied by
        // the same lap count and closes for the same reason.
        const double y = std::fmod(y0 + phase * kGifSide * laps, kGifSide);
        const double x = x0 + std::sin(kTau * (phase * laps + rng.uniform())) * 8 * depth;
        const double r = 2 + depth * 4.5;
        p.setBrush(QColor(255, 255, 255));
        if (i % 9 == 0) {
            // A proper six-armed flake now and then.
            p.save();
            p.translate(x, y);
            // A six-armed flake looks the same after every 60 degrees, so a turn of 120 degrees
            // over the loop joins up without a jump.
            p.rotate(phase * 120 + i * 20);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            for (int arm = 0; arm < 6; ++arm) {
                p.drawLine(QPointF(0, 0), QPointF(0, -r * 2.4));
                p.drawLine(QPointF(0, -r * 1.4), QPointF(r * 0.7, -r * 2.0));
                p.drawLine(QPointF(0, -r * 1.4), QPointF(-r * 0.7, -r * 2.0));
                p.rotate(60);
            }
            p.restore();
            p.setPen(Qt::NoPen);
        } else {
            p.drawEllipse(QPointF(x, y), r, r);
        }
    }
}

void confettiFall(QPainter& p, double phase, int) {
    Rng rng(303);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        const double x0 = rng.range(0, kGifSide), y0 = rng.range(0, kGifSide);
        const double y = std::fmod(y0 + phase * kGifSide, kGifSide + 20) - 10;
        const double x = x0 + std::sin(kTau * (phase + rng.uniform())) * 12;
        // Pieces make one, two or three whole turns per loop, depending on i.
        const double spin = kTau * (phase * (1 + i % 3) + rng.uniform());
        p.save();
        p.translate(x, y);
        // Half the spin angle still closes the loop: one whole turn becomes 180 degrees, and both
        // the rectangle and the circle look the same after a half turn.
        p.rotate(qRadiansToDegrees(spin) * 0.5);
        p.scale(1.0, 0.25 + 0.75 * std::abs(std::cos(spin)));  // tumbling
        p.setBrush(colors::cheerful(i));
        if (i % 4 == 0) p.drawEllipse(QPointF(0, 0), 6, 6);
        else p.drawRect(QRectF(-9, -4, 18, 8));
        p.restore();
    }
}

void hearts(QPainter& p, double phase, int) {
    Rng rng(404);
    for (int i = 0; i < 22; ++i) {
        const double x0 = rng.range(20, kGifSide - 20), y0 = rng.range(0, kGifSide + 40);
        const double size = rng.range(18, 44);
        // Hearts rise through a band of 420 pixels, the frame height plus 60, and wrap at its
        // ends. Adding two bands keeps the fmod argument positive, as fmod would otherwise return
        // a negative remainder. With y0 = 100, phase 0 gives 940, then 100, then 70; phase 0.5
        // gives 730, then 310, then 280. The final shift of 30 puts the wrap outside the picture,
        // since a heart reaches at most 22 pixels from its centre.
        const double y = std::fmod(y0 - phase * (kGifSide + 60) + (kGifSide + 60) * 2, kGifSide + 60) - 30;
        const double x = x0 + std::sin(kTau * (phase * 2 + rng.uniform())) * 10;
        const QColor c = i % 3 == 0 ? colors::coral() : (i % 3 == 1 ? colors::pink() : QColor(230, 40, 90));
        p.fillPath(heartPath(QRectF(x - size / 2, y - size / 2, size, size * 0.92)), c);
        p.fillPath(heartPath(QRectF(x - size * 0.3, y - size * 0.34, size * 0.22, size * 0.2)), QColor(255, 220, 235));
    }
}

void lightLeak(QPainter& p, double phase, int) {
    // Opaque warm glow that breathes and drifts: a soft film light leak.
    QLinearGradient base(0, 0, kGifSide, kGifSide);
    base.setColorAt(0, QColor(120, 20, 60));
    base.setColorAt(1, QColor(30, 10, 40));
    // This fill covers the whole frame, which is what lets the table mark this animation as not
    // transparent.
    p.fillRect(QRectF(0, 0, kGifSide, kGifSide), base);
    const struct {
        double x, y, r, speed;
        QColor c;
    } blobs[] = {
        {0.1, 0.2, 0.7, 1, QColor(255, 150, 60)}, {0.85, 0.15, 0.55, 2, QColor(255, 80, 120)},
        {0.7, 0.9, 0.6, 1, QColor(255, 200, 90)}, {0.2, 0.85, 0.45, 2, QColor(240, 70, 160)},
    };
    for (const auto& b : blobs) {
        // The speeds are whole numbers, so each glow finishes one or two complete circles per
        // loop. A fractional speed would make the glow jump at the restart.
        const double a = kTau * phase * b.speed;
        const QPointF c((b.x + 0.12 * std::sin(a)) * kGifSide, (b.y + 0.1 * std::cos(a)) * kGifSide);
        // The radius swings between 0.75 and 1.05 of its base value, twice for every circle of the
        // drift. The outer colour stop keeps the same hue at zero alpha, so the edge fades without
        // darkening.
        QRadialGradient g(c, b.r * kGifSide * (0.9 + 0.15 * std::sin(a * 2)));
        g.setColorAt(0, withAlpha(b.c, 230));
        g.setColorAt(1, withAlpha(b.c, 0));
        p.fillRect(QRectF(0, 0, kGifSide, kGifSide), g);
    }
}

void bokeh(QPainter& p, double phase, int) {
    Rng rng(606);
    for (int i = 0; i < 26; ++i) {
        const QPointF c(rng.range(0, kGifSide), rng.range(0, kGifSide));
        const double r = rng.range(12, 38);
        const double pulse = 0.5 + 0.5 * std::sin(kTau * (phase + rng.uniform()));
        // The disc is dropped while its pulse is low, so the smallest one drawn has 0.76 of its
        // full radius. The random draws for this disc are already done here, which keeps the later
        // discs unchanged from frame to frame.
        if (pulse < 0.2) continue;
        const QColor col = colors::cheerful(i * 3 + 1);
        const QPointF at = c + QPointF(std::sin(kTau * (phase + i * 0.1)) * 6, std::cos(kTau * phase) * 4);
        p.setPen(QPen(col.lighter(135), 3));
        p.setBrush(mix(col, Qt::white, 0.25));
        p.drawEllipse(at, r * (0.7 + 0.3 * pulse), r * (0.7 + 0.3 * pulse));
    }
}

void fireworks(QPainter& p, double phase, int) {
    const struct {
        double x, y, start;
        QColor c;
    } bursts[] = {{0.3, 0.3, 0.0, colors::sun()}, {0.72, 0.4, 0.33, colors::pink()}, {0.45, 0.68, 0.66, colors::sky()}};
    for (const auto& b : bursts) {
        // Each burst has its own clock, which may run past the end of the loop. The one starting
        // at 0.66 is at age 0.44 when the phase is 0.1, so it carries on from the last frames into
        // the first.
        const double age = wrap01(phase - b.start);
        if (age > 0.7) continue;
        // The rays shoot out fast and then slow down. Halfway through a burst, at age 0.35, growth
        // is already about 0.82, so the ray heads are about 91 pixels out and the tails about 58,
        // while the fade has only reached 0.5.
        const double grow = 1 - std::pow(1 - age / 0.7, 2.5);
        const double fade = 1 - age / 0.7;
        const QPointF c(b.x * kGifSide, b.y * kGifSide + grow * 10);
        for (int ray = 0; ray < 16; ++ray) {
            const double a = kTau * ray / 16;
            const QPointF dir(std::cos(a), std::sin(a));
            const QPointF head = c + dir * grow * 110 + QPointF(0, grow * grow * 20);
            const QPointF tail = c + dir * grow * 70 + QPointF(0, grow * grow * 12);
            p.setPen(QPen(withAlpha(b.c, static_cast<int>(255 * fade)), 4, Qt::SolidLine, Qt::RoundCap));
            // The streaks go once the fade is down to 0.3, at age 0.49; the shrinking dots at
            // their heads last until the burst ends.
            if (fade > 0.3) p.drawLine(tail, head);
            p.setPen(Qt::NoPen);
            p.setBrush(ray % 2 ? Qt::white : b.c.lighter(130));
            p.drawEllipse(head, 4 * fade + 1.5, 4 * fade + 1.5);
        }
    }
}

void bubbles(QPainter& p, double phase, int) {
    Rng rng(808);
    for (int i = 0; i < 18; ++i) {
        const double x0 = rng.range(20, kGifSide - 20), y0 = rng.range(0, kGifSide + 80);
        const double r = rng.range(12, 34);
        // The same wrapping rise as in hearts, with a band of 440 pixels. The shift of 40 hides
        // the jump, because the largest radius is 34 and the outline adds 1.5.
        const double y = std::fmod(y0 - phase * (kGifSide + 80) + (kGifSide + 80) * 2, kGifSide + 80) - 40;
        const QPointF c(x0 + std::sin(kTau * (phase * 2 + rng.uniform())) * 12, y);
        p.setPen(QPen(QColor(200, 240, 255), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        p.setPen(QPen(QColor(255, 200, 250), 2));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This one runs from 200 to 300 degrees, a rim light along the bottom.
        p.drawArc(QRectF(c.x() - r + 4, c.y() - r + 4, 2 * r - 8, 2 * r - 8), 200 * 16, 100 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c + QPointF(-r * 0.4, -r * 0.4), r * 0.18, r * 0.12);
    }
}

void vintageFilm(QPainter& p, double phase, int frame) {
    // Film strip edges with sprocket holes, scratches and dust; the picture area stays clear.
    const QColor film(24, 18, 14);
    const double edge = 34;
    p.fillRect(QRectF(0, 0, edge, kGifSide), film);
    p.fillRect(QRectF(kGifSide - edge, 0, edge, kGifSide), film);
    // The holes are 40 pixels apart and the strip moves 120 pixels per loop, exactly three holes,
    // so the restart doesn't show. With 12 frames that is 10 pixels per frame. Starting at -40
    // below lets a hole slide in from the top edge.
    const double shift = std::fmod(phase * 120, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 240, 220));
    for (double y = -40 + shift; y < kGifSide + 40; y += 40) {
        p.drawRoundedRect(QRectF(9, y, 16, 22), 4, 4);
        p.drawRoundedRect(QRectF(kGifSide - 25, y, 16, 22), 4, 4);
    }
    // Unlike the other painters, this one seeds by frame number, so scratches and dust jump about
    // from frame to frame, yet frame 5 has the same marks on every loop and every run.
    Rng rng(static_cast<uint64_t>(900 + frame));
    p.setPen(QPen(QColor(250, 244, 230), 1.6));
    for (int i = 0; i < 2; ++i) {
        if (rng.uniform() < 0.35) continue;
        const double x = rng.range(edge + 10, kGifSide - edge - 10);
        p.drawLine(QPointF(x, 0), QPointF(x + rng.range(-6, 6), kGifSide));
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 14; ++i) {
        p.setBrush(i % 3 ? QColor(30, 24, 20) : QColor(250, 244, 230));
        p.drawEllipse(QPointF(rng.range(edge, kGifSide - edge), rng.range(0, kGifSide)), rng.range(0.8, 3), rng.range(0.8, 2.2));
    }
}

void balloonsRising(QPainter& p, double phase, int) {
    Rng rng(1010);
    for (int i = 0; i < 12; ++i) {
        const double x0 = rng.range(30, kGifSide - 30), y0 = rng.range(0, kGifSide + 120);
        const double size = rng.range(26, 44);
        const double y = std::fmod(y0 - phase * (kGifSide + 120) + (kGifSide + 120) * 2, kGifSide + 120) - 60;
        const double sway = std::sin(kTau * (phase + rng.uniform())) * 8;
        const QPointF c(x0 + sway, y);
        const QColor col = colors::cheerful(i * 3 + 2);
        p.setPen(QPen(QColor(240, 240, 250), 1.5));
        // The string is drawn first, so that the knot and the balloon cover its upper end. Its
        // lower end swings against the balloon's sway, at half the distance.
        QPainterPath string;
        string.moveTo(c + QPointF(0, size * 0.62));
        string.cubicTo(c + QPointF(-8, size * 0.9), c + QPointF(8, size * 1.2), c + QPointF(-sway * 0.5, size * 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(string);
        p.setPen(Qt::NoPen);
        QRadialGradient g(c - QPointF(size * 0.15, size * 0.2), size * 0.7);
        g.setColorAt(0, col.lighter(135));
        g.setColorAt(1, col);
        p.setBrush(g);
        p.drawEllipse(c, size * 0.42, size * 0.55);
        QPainterPath knot;
        // The knot's tip starts inside the balloon, at 0.52 of the size against the balloon's
        // bottom edge at 0.55, so no gap opens between them.
        knot.moveTo(c + QPointF(0, size * 0.52));
        knot.lineTo(c + QPointF(-5, size * 0.64));
        knot.lineTo(c + QPointF(5, size * 0.64));
        knot.closeSubpath();
        p.fillPath(knot, col);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(c + QPointF(-size * 0.16, -size * 0.24), size * 0.07, size * 0.12);
    }
}

// The order of the rows fixes the file names: makeGifs numbers them from 1, so moving a row
// renames its GIF and thumbnail. Some delays depend on the frame count of their row: the fireworks
// hold frame 26, the last of 27, for 0.4 s, and a different count would need a different number
// there.
std::vector<Animation> animations() {
    auto steady = [](int cs) { return [cs](int) { return cs; }; };
    return {
        {"Sparkle", 24, true, sparkles, [](int i) { return 6 + (i % 4 == 0 ? 3 : 0); }},
        {"Snow", 30, true, snow, steady(7)},
        {"Confetti", 24, true, confettiFall, steady(6)},
        {"Hearts", 30, true, hearts, [](int i) { return i % 2 ? 7 : 6; }},
        {"Glow", 20, false, lightLeak, steady(10)},
        {"Bokeh", 20, true, bokeh, [](int i) { return 8 + (i % 5 == 0 ? 4 : 0); }},
        {"Fireworks", 27, true, fireworks, [](int i) { return i == 26 ? 40 : 6; }},
        {"Bubbles", 30, true, bubbles, steady(7)},
        {"Film", 12, true, vintageFilm, [](int i) { return i % 3 == 0 ? 10 : 6; }},
        {"Balloons", 30, true, balloonsRising, steady(8)},
    };
}

QImage paintFrame(const Animation& a, int i) {
    QImage frame = canvas(kGifSide, kGifSide);
    QPainter p(&frame);
    prepare(p);
    // The phase stops one step short of 1, at 23/24 for 24 frames. Phase 1 would repeat the first
    // frame and make the loop stutter.
    a.paint(p, static_cast<double>(i) / a.frames, i);
    return frame;
}

// Walks the GIF's blocks and rewrites the delay of every Graphic Control Extension in order.
bool setGifDelays(const QString& path, const std::vector<int>& delays) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray gif = file.readAll();
    file.close();
    auto byte = [&](qsizetype i) { return static_cast<uint8_t>(gif.at(i)); };
    // Sub-blocks are a length byte followed by that many bytes, and a zero length ends the chain.
    // The result is the position just after that zero, where the next block starts.
    auto skipSubBlocks = [&](qsizetype i) {
        while (i < gif.size() && byte(i) != 0) i += byte(i) + 1;
        return i + 1;
    };
    if (gif.size() < 13) return false;
    // The header and the logical screen descriptor take 13 bytes. A global colour table follows if
    // the top bit of byte 10 is set: low bits of 7 mean 256 colours of 3 bytes, so the blocks then
    // start at 13 + 768 = 781.
    qsizetype i = 13;
    if (byte(10) & 0x80) i += 3 * (1 << ((byte(10) & 7) + 1));
    size_t frame = 0;
    while (i < gif.size()) {
        const uint8_t kind = byte(i);
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            if (byte(i + 1) == 0xF9 && byte(i + 2) == 4) {
                // Extra frames are counted but not written to, so the delay list is never read
                // past its end and the count check after the loop still fails.
                if (frame >= delays.size()) {
                    ++frame;  // more frames than painted: reported below
                    i = skipSubBlocks(i + 2);
                    continue;
                }
                // The delay is stored low byte first, behind the marker, label, length and flags
                // bytes. A delay of 100 is written as 100 and 0, one of 300 as 44 and 1.
                gif[i + 4] = static_cast<char>(delays[frame] & 0xFF);
                gif[i + 5] = static_cast<char>((delays[frame] >> 8) & 0xFF);
                ++frame;
            }
            i = skipSubBlocks(i + 2);
        } else if (kind == 0x2C) {
            // The flags byte closes the ten-byte image descriptor and tells whether a local colour
            // table follows. The extra 1 in the skip below steps over the LZW code size byte that
            // precedes the image data.
            const uint8_t packed = byte(i + 9);
            i += 10;
            if (packed & 0x80) i += 3 * (1 << ((packed & 7) + 1));
            i = skipSubBlocks(i + 1);
        } else {
            std::fprintf(stderr, "resgen: unexpected block %02x in %s\n", kind, qPrintable(path));
            return false;
        }
    }
    // Too few frames fail here as well, for example when the encoder has merged two. The file is
    // reopened for writing only after this check, so a mismatch leaves the encoder's output
    // unchanged.
    if (frame != delays.size()) {
        std::fprintf(stderr, "resgen: %s has %zu frame delays, expected %zu\n", qPrintable(path), frame, delays.size());
        return false;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(gif) == gif.size();
}

// Decodes the written GIF and checks that each frame's coverage matches what was painted:
// catches an encoder that leaves old pixels behind in transparent areas.
bool framesMatch(const QString& path, const std::vector<QImage>& frames) {
    QImageReader reader(path);
    for (size_t n = 0; n < frames.size(); ++n) {
        // A fixed 32-bit format lets both images be read as QRgb rows. A failed read gives a null
        // image, which stays null through the conversion and is caught below.
        const QImage decoded = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (decoded.isNull() || decoded.size() != frames[n].size()) {
            std::fprintf(stderr, "resgen: %s frame %zu unreadable\n", qPrintable(path), n);
            return false;
        }
        const QImage painted = frames[n].convertToFormat(QImage::Format_ARGB32);
        qint64 wrong = 0;
        for (int y = 0; y < painted.height(); ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
            for (int x = 0; x < painted.width(); ++x) {
                const int pa = qAlpha(a[x]);
                if (pa > 40 && pa < 215) continue;  // soft edges may go either way
                // Only clear pixels (alpha up to 40) and solid ones (215 and more) get this far,
                // so the test asks whether the decoded pixel falls on the same side.
                if ((pa >= 215) != (qAlpha(b[x]) >= 128)) ++wrong;
            }
        }
        // Half a percent may differ: 648 pixels for a 360 x 360 frame, 157 for a 150 x 210
        // thumbnail.
        if (wrong > painted.width() * painted.height() / 200) {
            std::fprintf(stderr, "resgen: %s frame %zu differs in %lld pixels\n", qPrintable(path), n, static_cast<long long>(wrong));
            return false;
        }
    }
    return true;
}

// Frames + per-frame durations -> GIF through the ffmpeg program's concat demuxer.
bool encodeGif(const QString& folder, const std::vector<QImage>& frames, const std::vector<int>& delays,
               bool transparent, const QString& target) {
    QDir().mkpath(folder);
    QString list = QStringLiteral("ffconcat version 1.0\n");
    for (size_t i = 0; i < frames.size(); ++i) {
        // The number is padded to three digits, giving f000.png, f001.png and so on. The list
        // names the files without a folder, and the demuxer looks for them beside the list itself.
        const QString name = QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0'));
        if (!frames[i].save(QDir(folder).filePath(name))) return false;
        // Every frame gets 0.04 s here (exact in the demuxer's 1/25 s time base, so no two frames
        // collide); the real delays are written into the file afterwards.
        list += QStringLiteral("file '%1'\nduration 0.04\n").arg(name);
    }
    QFile file(QDir(folder).filePath(QStringLiteral("frames.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(list.toUtf8());
    file.close();
    // The stream is split because it is needed twice: once to build a single palette from all
    // frames and once to be drawn with that palette. For transparent animations one palette entry
    // is kept for clear pixels, and alpha is cut to on or off at 110.
    const QString graph = transparent
        ? QStringLiteral("split[a][b];[a]palettegen=reserve_transparent=1:stats_mode=full[p];"
                         "[b][p]paletteuse=dither=bayer:bayer_scale=3:alpha_threshold=110")
        : QStringLiteral("split[a][b];[a]palettegen=reserve_transparent=0:stats_mode=full[p];"
                         "[b][p]paletteuse=dither=bayer:bayer_scale=4");
    QDir().mkpath(QFileInfo(target).absolutePath());
    const bool encoded = runProgram(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                       QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                       QStringLiteral("-i"), file.fileName(), QStringLiteral("-lavfi"), graph,
                       QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                       QStringLiteral("-loop"), QStringLiteral("0"), target});
    // The order matters: the delays go in first, so the comparison decodes the file in its final
    // form.
    return encoded && setGifDelays(target, delays) && framesMatch(target, frames);
}

QImage thumbnail(const Animation& a, const QImage& backdrop) {
    // 50 x 70 points at 3x: the animation over the landscape, rounded, with its name.
    const int w = 150, h = 210;
    QImage image = canvas(w, h);
    QPainter p(&image);
    prepare(p);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, w, h), 22, 22);
    p.setClipPath(card);
    p.drawImage(QRectF(0, 0, w, h), backdrop);
    p.fillRect(QRectF(0, 0, w, h), QColor(20, 10, 40, 60));
    // A third of the way round the loop, for example frame 8 of 24.
    const QImage frame = paintFrame(a, a.frames / 3);
    // An opaque animation would hide the landscape completely, so it is laid over at 60 percent.
    p.setOpacity(a.transparent ? 1.0 : 0.6);
    // The square frame is scaled to the card's full height of 210 and centred, so 30 pixels fall
    // outside the clip on the left and on the right.
    p.drawImage(QRectF(-(h - w) / 2.0, 0, h, h), frame);
    p.setOpacity(1);
    QLinearGradient shade(0, h * 0.6, 0, h);
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(30, 0, 40, 200));
    p.fillRect(QRectF(0, 0, w, h), shade);
    drawFittedText(p, QString::fromLatin1(a.title), sansFont(28, QFont::ExtraBold), QRectF(8, h - 50, w - 16, 40), Qt::white);
    return image;
}

}  // namespace

bool makeGifs(const Output& out) {
    const std::vector<Animation> all = animations();
    // Twice the thumbnail's size in the same proportions, so it scales down without distortion. It
    // is painted once and shared by all thumbnails.
    QImage backdrop = canvas(300, 420);
    {
        // The inner block ends the painter before the image is used as a source for other
        // painters.
        QPainter p(&backdrop);
        prepare(p);
        paintLandscape(p, backdrop.size(), 2.0);
    }
    for (size_t n = 0; n < all.size(); ++n) {
        const Animation& a = all[n];
        std::vector<QImage> frames;
        std::vector<int> delays;
        for (int i = 0; i < a.frames; ++i) {
            frames.push_back(paintFrame(a, i));
            delays.push_back(a.delay(i));
        }
        const QString index = QString::number(n + 1);
        const QString work = QDir(out.work).filePath(QStringLiteral("gif_") + index);
        if (!encodeGif(work, frames, delays, a.transparent, out.file(QStringLiteral("gif_%1.gif").arg(index)))) return false;
        // The thumbnail needs its own work folder, since encodeGif uses the same frame and list
        // names each time. It goes through the same encoder as a single frame with a delay of one
        // second.
        const QString thumbWork = QDir(out.work).filePath(QStringLiteral("th_") + index);
        if (!encodeGif(thumbWork, {thumbnail(a, backdrop)}, {100}, true, out.image(QStringLiteral("th_%1.gif").arg(index))))
            return false;
    }
    return true;
}

}  // namespace vf::resgen

// Caption frames s_1 ... s_30 (280-pixel transparent frames a greeting text sits in, shown at
// 140 points) and the greeting texts "Birthday.plist" (root dictionary, key "Value").
#include "tools/resgen/external.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace vf::resgen {
namespace {

// Many positions below are written as plain numbers for a 280-pixel square (balloons, rope, corner
// stars, emoji), so changing this value alone would leave them where they are.
constexpr int kSide = 280;

// One greeting per frame; the editor pairs text i with frame i.
const char* const kGreetings[] = {
    "Happy Birthday!",           "Make a wish",
    "Party time!",               "Another year of awesome",
    "Cheers to you!",            "Best day ever",
    "Hip hip hooray!",           "Sending you hugs",
    "Celebrate you",             "Let's party!",
    "Wishing you joy",           "Cake time!",
    "Stay golden",               "You are loved",
    "Dream big",                 "Here's to you",
    "Happy Birthday, friend",    "Have a sweet day",
    "Smile, it's your day",      "Love you lots",
    "Good vibes only",           "Time to shine",
    "Many happy returns",        "Congratulations!",
    "So proud of you",           "Thank you!",
    "Best wishes",               "Enjoy every moment",
    "Happy days",                "Hooray for you!",
};
// Only an upper limit: a shorter table still compiles, and the last frames then have no greeting,
// because makeCaptions() draws 30 frames whatever the table holds.
static_assert(std::size(kGreetings) <= 30, "one caption frame per greeting");

// Builds the outline that captionFrame() fills, strokes and shadows. Shapes 0 to 8 have their own
// case and 9 lands in the default. The radius comes from the width alone: the 192 by 184 plate
// gives 96, so the round shapes reach a little above and below r.
QPainterPath plateShape(int shape, const QRectF& r) {
    QPainterPath path;
    const QPointF c = r.center();
    const double radius = r.width() / 2;
    switch (shape) {
    case 0: path.addRoundedRect(r, 30, 30); break;
    case 1: path.addEllipse(r); break;
    case 2: path = heartPath(r.adjusted(-8, -4, 8, 12)); break;
    case 3: path = cloudPath(r.adjusted(-14, -10, 14, 10)); break;
    case 4: path = scallopPath(c, radius + 6, 18, 9); break;
    case 5: path = bubblePath(r.adjusted(0, -6, 0, -22), QPointF(c.x() - 40, r.bottom() + 16), 40, 34); break;
    case 6: path = starPath(c, radius + 14, radius - 6, 24, -90); break;
    case 7: {
        for (int i = 0; i < 8; ++i) {
            // The 22.5 degree start puts flat sides, not corners, at the top, bottom, left and
            // right of the octagon. Its corners lie 102 pixels from the centre for a 192-pixel
            // plate.
            const double a = qDegreesToRadians(22.5 + i * 45.0);
            const QPointF p(c.x() + (radius + 6) * std::cos(a), c.y() + (radius + 6) * std::sin(a));
            if (i == 0) path.moveTo(p); else path.lineTo(p);
        }
        path.closeSubpath();
        break;
    }
    case 8: {  // arch window
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + r.width() / 2);
        // The arc box is a square as wide as r, so the arc begins exactly where the left side
        // ended, half a width below the top. In Qt a negative sweep runs clockwise, here from the
        // left over the top to the right.
        path.arcTo(QRectF(r.left(), r.top(), r.width(), r.width()), 180, -180);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        break;
    }
    default: {  // ticket with notched corners
        QPainterPath rect;
        rect.addRoundedRect(r, 10, 10);
        QPainterPath notches;
        // Circles centred on the corners take a quarter-round bite of radius 26 out of each, which
        // also swallows the 10-pixel rounding of the rectangle.
        for (const QPointF corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            notches.addEllipse(corner, 26, 26);
        path = rect.subtracted(notches);
        break;
    }
    }
    return path;
}

struct Theme {
    QColor border, accent, fill;
};

// Cycles through six colour sets, so index 7 gets the second one. The index must not be negative.
// Each fill has alpha 215, which lets a little of what lies behind the plate show through.
Theme theme(int index) {
    const Theme themes[] = {
        {colors::accent(), colors::sun(), QColor(255, 250, 244, 215)},
        {colors::sky(), colors::pink(), QColor(246, 251, 255, 215)},
        {colors::orange(), colors::mint(), QColor(255, 251, 238, 215)},
        {colors::violet(), colors::sun(), QColor(250, 246, 255, 215)},
        {colors::mint().darker(115), colors::coral(), QColor(244, 255, 250, 215)},
        {colors::coral(), colors::sky(), QColor(255, 246, 244, 215)},
    };
    return themes[index % static_cast<int>(std::size(themes))];
}

// Tries 60 random spots and drops those whose centre falls inside keepOut, so fewer than 60 pieces
// may appear. A dropped spot uses up no random numbers for angle and colour, so a changed plate
// outline also changes the pieces that come after it.
void confetti(QPainter& p, const QPainterPath& keepOut, int seed) {
    Rng rng(static_cast<uint64_t>(seed));
    for (int i = 0; i < 60; ++i) {
        const QPointF at(rng.range(8, kSide - 8), rng.range(8, kSide - 8));
        if (keepOut.contains(at)) continue;
        p.save();
        p.translate(at);
        p.rotate(rng.range(0, 180));
        p.setPen(Qt::NoPen);
        p.setBrush(colors::cheerful(static_cast<int>(rng.next() % 8)));
        if (i % 3 == 0) p.drawEllipse(QPointF(0, 0), 4, 4);
        else p.drawRoundedRect(QRectF(-6, -2.5, 12, 5), 2, 2);
        p.restore();
    }
}

void balloons(QPainter& p, const Theme& t) {
    const struct {
        QPointF at;
        QColor c;
    } set[] = {{QPointF(38, 52), t.border}, {QPointF(64, 34), t.accent}, {QPointF(244, 230), t.accent}, {QPointF(218, 248), t.border}};
    for (const auto& b : set) {
        p.setPen(QPen(QColor(120, 110, 130), 2));
        // The string starts one pixel below the oval, which reaches 19 down, and leans 8 pixels
        // towards the middle of the frame: the balloon at (38, 52) has its string end at (46,
        // 100).
        p.drawLine(b.at + QPointF(0, 20), b.at + QPointF(b.at.x() < 140 ? 8 : -8, 48));
        // The light centre of the gradient sits up and to the left of the balloon's own centre,
        // which makes the oval look round and lit from that side.
        QRadialGradient g(b.at - QPointF(6, 8), 26);
        g.setColorAt(0, b.c.lighter(140));
        g.setColorAt(1, b.c);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(b.at.x() - 15, b.at.y() - 19, 30, 38));
    }
}

void bunting(QPainter& p, const Theme& t) {
    QPainterPath rope;
    rope.moveTo(10, 24);
    rope.quadTo(140, 70, 270, 24);
    p.setPen(QPen(QColor(110, 100, 120), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rope);
    for (int i = 0; i < 9; ++i) {
        // Flag centres are spaced 1/9 of the rope apart and each flag spans 0.09 of it, leaving
        // small gaps. The first runs from about 0.011 to 0.101, so the clamps to 0 and 1 take
        // effect only if there are more or wider flags.
        const double s = (i + 0.5) / 9.0;
        const QPointF a = rope.pointAtPercent(std::max(0.0, s - 0.045));
        const QPointF b = rope.pointAtPercent(std::min(1.0, s + 0.045));
        const QPointF tip = (a + b) / 2 + QPointF(0, 24);
        QPainterPath flag;
        flag.moveTo(a);
        flag.lineTo(b);
        flag.lineTo(tip);
        flag.closeSubpath();
        p.fillPath(flag, i % 2 ? t.accent : t.border);
    }
}

QImage captionFrame(int index) {
    QImage image = canvas(kSide, kSide);
    QPainter p(&image);
    prepare(p);
    const Theme t = theme(index);
    const int shape = index % 10;
    // The index / 3 term shifts the cycle by one every three frames; index % 6 alone would tie
    // each decoration to one theme, as theme() repeats every six too. Index 2 gives 2, index 3
    // gives 4 and index 5 gives 0.
    const int decoration = (index / 3 + index) % 6;
    const QRectF plate(44, 50, kSide - 88, kSide - 96);
    const QPainterPath path = plateShape(shape, plate);

    // Confetti is drawn before the shadow and plate so that pieces reaching over the edge end up
    // beneath them. The other decorations come after the borders and lie on top.
    if (decoration == 0) confetti(p, path, index + 1);
    dropShadow(p, path, QColor(60, 20, 70, 60), QPointF(0, 4), 8);
    p.fillPath(path, t.fill);
    // Double border: a solid line and a thin dotted inner line.
    p.setPen(QPen(t.border, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QPen dotted(withAlpha(t.accent.darker(110), 220), 3.5, Qt::DotLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(dotted);
    const QPointF c = plate.center();
    p.save();
    // Shrinks the outline about the plate's centre rather than the canvas origin. The left edge at
    // 44 moves to about 55.5, and the pen is scaled as well, from 3.5 to about 3.1 pixels.
    p.translate(c);
    p.scale(0.88, 0.88);
    p.translate(-c);
    p.drawPath(path);
    p.restore();

    switch (decoration) {
    case 1: balloons(p, t); break;
    case 2: bunting(p, t); break;
    case 3:
        for (const QPointF at : {QPointF(34, 36), QPointF(246, 40), QPointF(40, 246), QPointF(244, 244)})
            p.fillPath(starPath(at, 18, 8, 5), t.accent);
        break;
    case 4:
        drawEmoji(p, index % 2 ? QStringLiteral("🎂") : QStringLiteral("🎁"), QRectF(196, 188, 72, 72));
        drawEmoji(p, QStringLiteral("🎉"), QRectF(12, 10, 64, 64));
        break;
    case 5:
        for (const QPointF at : {QPointF(30, 40), QPointF(250, 36), QPointF(36, 244), QPointF(248, 246)})
            p.fillPath(heartPath(QRectF(at.x() - 16, at.y() - 15, 32, 30)), t.border);
        p.fillPath(sparklePath(QPointF(140, 26), 14), t.accent);
        break;
    // Decoration 0 ends here, its confetti being on the canvas already.
    default: break;
    }
    return image;
}

// Needed for greetings with &, < or >, which would break the XML. Apostrophes, as in "Let's
// party!", pass through unchanged and are legal in element text.
QString xmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

bool writeGreetings(const QString& path) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>Value</key>\n\t<array>\n");
    for (const char* text : kGreetings) xml += QStringLiteral("\t\t<string>%1</string>\n").arg(xmlEscaped(QString::fromUtf8(text)));
    xml += QStringLiteral("\t</array>\n</dict>\n</plist>\n");
    // The result is not checked here: if the directory cannot be made, opening the file below
    // fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml.toUtf8()) < 0) {
        std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

// File names count from 1 while captionFrame() counts from 0, so index 0 becomes s_1. The first
// failure stops the run, leaving the frames already written in place and the greetings unwritten.
bool makeCaptions(const Output& out) {
    for (int i = 0; i < 30; ++i) {
        const QString path = out.image(QStringLiteral("s_%1").arg(i + 1));
        if (!savePng(captionFrame(i), path) || !optimisePng(path)) return false;
    }
    return writeGreetings(out.file(QStringLiteral("Birthday.plist")));
}

}  // namespace vf::resgen

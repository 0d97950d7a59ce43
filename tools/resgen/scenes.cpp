/*
 * Paints a sunset lake landscape with vector shapes for any size and moment t, and builds the
 * app's still pictures from it. paintLandscape works from back to front, each layer covering part
 * of the one before, and uses the small helpers for ridges, pines, balloons and birds. No state is
 * kept between calls: the random generators restart from fixed seeds, and all movement is computed
 * from t, so successive frames fit together. paintMovieTitle adds a separate title over the first
 * seconds. makeScenes renders the home backgrounds and the model picture at fixed moments, saves
 * them as PNG and then optimises them.
 */
#include "tools/resgen/scenes.h"

#include "tools/resgen/external.h"
#include "tools/resgen/fonts.h"
#include "tools/resgen/generators.h"
#include "tools/resgen/kit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace vf::resgen {
namespace {

// Eases from 0 to 1 between the edges with a flat slope at both ends, and holds outside them.
// smooth(0, 14, 3.5) has t = 0.25 and gives 0.0625 * 2.5, about 0.16. The edges must differ, or
// the division fails.
double smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A ridge line made of a few summed sines, so every layer has its own calm silhouette.
QPainterPath ridge(double w, double h, double base, double amplitude, double seed, double shift) {
    QPainterPath path;
    // Starts and ends at the bottom corners, so the closed path is a filled hill and not just a
    // line.
    path.moveTo(0, h);
    const int steps = 96;
    // The loop includes the last step so that the outline reaches the right edge exactly.
    for (int i = 0; i <= steps; ++i) {
        const double x = w * i / steps;
        // The shift is in pixels. As it grows, the hills slide to the left.
        const double u = (x + shift) / w;
        // The three weights add up to 1, so the line stays within one amplitude of the base. The
        // seed enters each sine with a different factor, which changes the shape and not only its
        // position.
        const double y = base - amplitude * (0.55 * std::sin(u * 5.1 + seed) + 0.30 * std::sin(u * 11.3 + seed * 2.1) +
                                             0.15 * std::sin(u * 23.7 + seed * 0.7));
        path.lineTo(x, y);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

// The foot is the bottom centre of the trunk. The top tier ends at 0.58 + 0.38 = 0.96 of the
// height above it.
void paintPine(QPainter& p, QPointF foot, double height, const QColor& color) {
    // Three overlapping tiers, widest at the bottom, on a short trunk.
    QPainterPath tree;
    for (int tier = 0; tier < 3; ++tier) {
        // Each tier starts 0.24 of the height above the last, less than a tier's own height, so
        // they overlap without gaps.
        const double bottom = foot.y() - height * 0.1 - tier * height * 0.24;
        const double top = bottom - height * (0.46 - tier * 0.04);
        const double half = height * 0.26 * (1.0 - tier * 0.24);
        tree.moveTo(foot.x(), top);
        tree.lineTo(foot.x() + half, bottom);
        tree.quadTo(foot.x(), bottom - height * 0.05, foot.x() - half, bottom);
        tree.closeSubpath();
    }
    // The trunk reaches 0.14 of the height up, past the lowest tier's arched edge, so no gap shows
    // between them.
    tree.addRect(QRectF(foot.x() - height * 0.035, foot.y() - height * 0.14, height * 0.07, height * 0.14));
    // With the default odd-even rule, the places where tiers and trunk overlap would become holes.
    tree.setFillRule(Qt::WindingFill);
    p.fillPath(tree, color);
}

void paintBalloon(QPainter& p, QPointF centre, double radius, const QColor& a, const QColor& b, double sway) {
    p.save();
    // Moving the origin first makes the balloon tilt around the centre of its envelope. All
    // coordinates below are relative to that point and scale with the radius; sway is in degrees.
    p.translate(centre);
    p.rotate(sway);
    // Envelope: round top narrowing to the mouth.
    QPainterPath envelope;
    envelope.moveTo(0, radius * 1.28);
    envelope.cubicTo(-radius * 0.35, radius * 1.05, -radius * 1.05, radius * 0.55, -radius, -radius * 0.05);
    envelope.cubicTo(-radius * 0.98, -radius * 0.62, -radius * 0.55, -radius, 0, -radius);
    envelope.cubicTo(radius * 0.55, -radius, radius * 0.98, -radius * 0.62, radius, -radius * 0.05);
    envelope.cubicTo(radius * 1.05, radius * 0.55, radius * 0.35, radius * 1.05, 0, radius * 1.28);
    envelope.closeSubpath();
    p.fillPath(envelope, a);
    // This inner save limits the clip to the stripes and shading. The ropes and basket lie below
    // the envelope and would be cut away if the clip stayed on.
    p.save();
    p.setClipPath(envelope);
    // Gores: alternating lens-shaped stripes.
    for (int i = -2; i <= 2; i += 2) {
        // Gives stripes at -0.72, 0 and 0.72 of the radius. The smaller factors at the ends draw
        // them together at the crown and the mouth, as on a round body.
        const double x = i * radius * 0.36;
        QPainterPath gore;
        gore.moveTo(x * 0.2, radius * 1.3);
        gore.cubicTo(x * 1.4 - radius * 0.2, radius * 0.5, x * 1.4 - radius * 0.2, -radius * 0.6, x * 0.3, -radius * 1.05);
        gore.cubicTo(x * 1.4 + radius * 0.2, -radius * 0.6, x * 1.4 + radius * 0.2, radius * 0.5, x * 0.2, radius * 1.3);
        p.fillPath(gore, b);
    }
    // Light from the sun side.
    QRadialGradient shade(QPointF(-radius * 0.35, -radius * 0.45), radius * 1.6);
    // White fades to nothing at 0.6 of the gradient and a dark violet takes over outside, so one
    // fill gives both highlight and shadow.
    shade.setColorAt(0, QColor(255, 255, 255, 70));
    shade.setColorAt(0.6, QColor(255, 255, 255, 0));
    shade.setColorAt(1, QColor(40, 0, 60, 90));
    p.fillPath(envelope, shade);
    p.restore();
    // Ropes and basket.
    p.setPen(QPen(QColor(70, 40, 50, 200), std::max(1.0, radius * 0.035)));
    p.drawLine(QPointF(-radius * 0.22, radius * 1.2), QPointF(-radius * 0.16, radius * 1.55));
    p.drawLine(QPointF(radius * 0.22, radius * 1.2), QPointF(radius * 0.16, radius * 1.55));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(122, 72, 48));
    // Drawn after the ropes: they end at 1.55 radii, just inside the basket's top edge at 1.52,
    // which hides their ends.
    p.drawRoundedRect(QRectF(-radius * 0.2, radius * 1.52, radius * 0.4, radius * 0.28), radius * 0.05, radius * 0.05);
    p.restore();
}

// Two curves meet at the body. The span is the reach of one wing, so the bird is twice that wide.
// A flap of 1 lifts the tips by 0.35 of the span and -1 drops them as far. The pen and brush are
// left changed, so callers must set their own afterwards.
void paintBird(QPainter& p, QPointF at, double span, double flap, const QColor& color) {
    QPainterPath bird;
    const double lift = span * 0.35 * flap;
    bird.moveTo(at.x() - span, at.y() - lift);
    bird.quadTo(at.x() - span * 0.45, at.y() - span * 0.15 - lift * 0.5, at.x(), at.y() + span * 0.12);
    bird.quadTo(at.x() + span * 0.45, at.y() - span * 0.15 - lift * 0.5, at.x() + span, at.y() - lift);
    p.setPen(QPen(color, std::max(1.5, span * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bird);
}

}  // namespace

void paintLandscape(QPainter& p, QSizeF size, double t) {
    const double w = size.width(), h = size.height();
    // One percent of the shorter side. Sizes given in units keep their proportion in portrait and
    // landscape frames; at 1920 x 1080 a unit is 10.8 pixels.
    const double unit = std::min(w, h) / 100.0;
    const bool portrait = h > w;
    const double horizon = h * (portrait ? 0.66 : 0.62);
    const double dusk = smooth(0, 14, t);  // the sun sets slowly across the movie
    // Restarted on every call, so stars, clouds and glints keep their places from frame to frame.
    // The number and order of draws must not depend on t, and an added draw shifts everything that
    // follows.
    Rng rng(7);

    // Sky.
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0.0, mix(QColor(58, 36, 120), QColor(34, 22, 84), dusk));
    sky.setColorAt(0.38, mix(QColor(160, 58, 160), QColor(128, 40, 140), dusk));
    sky.setColorAt(0.72, mix(QColor(255, 128, 112), QColor(248, 104, 98), dusk));
    sky.setColorAt(1.0, mix(QColor(255, 214, 140), QColor(255, 184, 120), dusk));
    // One pixel past the horizon, so that no seam shows where the lake begins.
    p.fillRect(QRectF(0, 0, w, horizon + 1), sky);

    // Stars brighten as the light fades.
    for (int i = 0; i < 70; ++i) {
        const QPointF at(rng.range(0, w), rng.range(0, horizon * 0.5));
        const double phase = rng.range(0, 6.28), speed = rng.range(1.5, 4.0), r = rng.range(0.12, 0.32) * unit;
        const double twinkle = 0.5 + 0.5 * std::sin(phase + t * speed);
        // Stars also fade towards the lower edge of their band. At the very top with a full
        // twinkle, alpha is 255 * 0.15 = 38 at first and 255 * 0.75 = 191 once dusk is complete.
        const int alpha = static_cast<int>(255 * (0.15 + 0.6 * dusk) * twinkle * (1 - at.y() / (horizon * 0.5)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 246, 226, std::clamp(alpha, 0, 255)));
        p.drawEllipse(at, r, r);
    }

    // Sun with its halo, sinking towards the hills.
    const QPointF sun(w * (portrait ? 0.58 : 0.64), horizon - h * (portrait ? 0.13 : 0.2) + t * h * 0.012);
    const double sunR = unit * (portrait ? 11 : 9.5);
    QRadialGradient halo(sun, sunR * 5);
    halo.setColorAt(0, QColor(255, 236, 170, 170));
    halo.setColorAt(0.3, QColor(255, 190, 120, 70));
    // The last stop is fully transparent and also applies beyond the radius, so filling the whole
    // sky leaves no visible edge.
    halo.setColorAt(1, QColor(255, 160, 120, 0));
    p.fillRect(QRectF(0, 0, w, horizon), halo);
    QRadialGradient disc(sun, sunR);
    disc.setColorAt(0, QColor(255, 250, 214));
    disc.setColorAt(0.7, QColor(255, 224, 140));
    disc.setColorAt(1, QColor(255, 180, 96));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(sun, sunR, sunR);

    // Clouds drift at their own speeds and wrap around.
    for (int i = 0; i < 6; ++i) {
        const double cw = unit * rng.range(16, 30), ch = cw * rng.range(0.38, 0.5);
        const double speed = unit * rng.range(0.6, 1.8);
        const double y = rng.range(0.06, 0.42) * horizon;
        // x runs from -cw to w + cw, so a cloud jumps back to the left only when it is completely
        // out of view on the right.
        const double x = std::fmod(rng.range(0, w + cw) + t * speed, w + cw * 2) - cw;
        // Lower clouds are tinted deeper, and dusk adds to that. The mix factor stays below 0.42 +
        // 0.3 = 0.72.
        const QColor tint = mix(QColor(255, 214, 224, 210), QColor(220, 150, 200, 200), y / horizon + dusk * 0.3);
        p.fillPath(cloudPath(QRectF(x, y, cw, ch)), tint);
    }

    // Three ridges, far to near, with a little parallax.
    const QColor far = mix(QColor(186, 96, 168), QColor(150, 72, 150), dusk);
    const QColor mid = mix(QColor(112, 52, 140), QColor(88, 40, 120), dusk);
    const QColor near = mix(QColor(58, 30, 96), QColor(44, 24, 80), dusk);
    // The nearer ridge gets a larger shift per unit of t, and it is painted second so that it
    // hides the foot of the far one.
    p.fillPath(ridge(w, horizon + 1, horizon - h * 0.06, h * 0.05, 1.3, t * unit * 0.3), far);
    p.fillPath(ridge(w, horizon + 1, horizon - h * 0.025, h * 0.04, 4.2, t * unit * 0.7), mid);

    // Lake: the sky mirrored, darker, with a shimmering path of sunlight.
    QLinearGradient lake(0, horizon, 0, h);
    lake.setColorAt(0.0, mix(QColor(255, 170, 130), QColor(240, 140, 120), dusk));
    lake.setColorAt(0.35, mix(QColor(170, 70, 150), QColor(130, 50, 130), dusk));
    lake.setColorAt(1.0, mix(QColor(48, 30, 100), QColor(30, 20, 74), dusk));
    p.fillRect(QRectF(0, horizon, w, h - horizon), lake);
    // Each pass draws one glint on the water, laid out around the sun's x so that the path stays
    // beneath it.
    for (int i = 0; i < 46; ++i) {
        // The power pushes values towards 0, so glints crowd near the horizon: a draw of 0.5
        // becomes about 0.38.
        const double depth = std::pow(rng.uniform(), 1.4);
        const double y = horizon + depth * (h - horizon) * 0.9 + unit * 0.6;
        // The path widens from 3 units at the horizon to as much as 17 near the viewer, which
        // gives the water its perspective.
        const double spread = unit * (3 + depth * 14);
        const double wobble = std::sin(t * 2.2 + i * 1.7) * unit * 1.5;
        const double len = unit * rng.range(2, 7) * (0.6 + depth);
        const double x = sun.x() + rng.range(-1, 1) * spread + wobble;
        // The shimmer factor swings between 0.1 and 1, so a glint dims but does not go out
        // completely. Each one has its own phase through i.
        const int alpha = static_cast<int>(200 * (1 - depth * 0.6) * (0.55 + 0.45 * std::sin(t * 3 + i)));
        p.setPen(QPen(QColor(255, 226, 170, std::clamp(alpha, 0, 255)), std::max(1.0, unit * 0.45), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x - len / 2, y), QPointF(x + len / 2, y));
    }

    // Near shore with pines on both sides.
    QPainterPath shoreLeft;
    shoreLeft.moveTo(0, horizon - h * 0.03);
    shoreLeft.cubicTo(w * 0.18, horizon - h * 0.035, w * 0.3, horizon + h * 0.01, w * 0.4, horizon + h * 0.02);
    shoreLeft.lineTo(0, horizon + h * 0.03);
    shoreLeft.closeSubpath();
    p.fillPath(shoreLeft, near);
    QPainterPath shoreRight;
    shoreRight.moveTo(w, h);
    shoreRight.lineTo(w, horizon + h * 0.10);
    shoreRight.cubicTo(w * 0.86, horizon + h * 0.12, w * 0.8, horizon + h * (portrait ? 0.2 : 0.26), w * 0.7, h);
    shoreRight.closeSubpath();
    p.fillPath(shoreRight, QColor(30, 18, 52));
    // A generator of its own, so a change to the number of stars, clouds or glints does not move
    // the trees.
    Rng trees(11);
    for (int i = 0; i < 9; ++i) {
        const double x = trees.range(0.0, 0.34) * w;
        paintPine(p, QPointF(x, horizon - h * 0.015 + trees.range(0, h * 0.03)), unit * trees.range(7, 13), near.darker(115));
    }
    // These trees stand nearer to the viewer: about twice as tall, darker, and lower towards the
    // right edge to follow the bank. Positions up to 1.02 w let some be cut by the frame.
    for (int i = 0; i < 6; ++i) {
        const double x = w * trees.range(0.8, 1.02);
        paintPine(p, QPointF(x, horizon + h * 0.13 + (x - w * 0.8) * 0.2), unit * trees.range(14, 24), QColor(24, 14, 42));
    }

    // Hot-air balloons drifting and bobbing.
    struct Balloon {
        double x, y, r, speed, bob;
        QColor a, b;
    };
    const Balloon balloons[] = {
        {0.22, 0.30, 6.5, 1.3, 0.0, colors::coral(), colors::sun()},
        {0.78, 0.20, 4.2, 0.9, 1.7, colors::sky(), QColor(240, 250, 255)},
        {0.45, 0.46, 3.0, 1.6, 3.1, colors::mint(), colors::sun()},
        {0.08, 0.15, 2.4, 1.1, 4.4, colors::pink(), colors::violet()},
    };
    for (const Balloon& b : balloons) {
        const double x = std::fmod(b.x * w + t * b.speed * unit, w + unit * 20);
        // The bobbing of 1.6 units either way sits on a steady climb of 0.35 units per unit of t.
        const double y = b.y * horizon + std::sin(t * 0.9 + b.bob) * unit * 1.6 - t * unit * 0.35;
        paintBalloon(p, QPointF(x, y), b.r * unit * (portrait ? 1.25 : 1.0), b.a, b.b, std::sin(t * 0.8 + b.bob) * 4);
    }

    // A small flock crossing the sky.
    for (int i = 0; i < 5; ++i) {
        // The odd birds are pulled back by 2 units, giving offsets of 0, 2, 8, 10 and 16 for a
        // loose group. The wrap runs from -0.1 w to 1.2 w, so birds enter and leave outside the
        // frame.
        const double x = std::fmod(w * 0.1 + t * unit * 4.5 + i * unit * 4 - (i % 2) * unit * 2, w * 1.3) - w * 0.1;
        const double y = horizon * 0.3 + i * unit * 1.8 + std::sin(t * 1.3 + i) * unit * 0.8;
        paintBird(p, QPointF(x, y), unit * (1.2 - i * 0.08), std::sin(t * 9 + i * 1.3), QColor(48, 24, 70, 220));
    }
}

void paintMovieTitle(QPainter& p, QSizeF size, double t) {
    // "Video Filters" card, in for the first seconds only.
    const double fade = 1.0 - smooth(2.2, 3.2, t);
    if (fade <= 0) return;
    const double appear = smooth(0.1, 0.8, t);
    const double w = size.width(), h = size.height();
    const double unit = std::min(w, h) / 100.0;
    p.save();
    p.setOpacity(fade * appear);
    QFont font = sansFont(unit * 11, QFont::ExtraBold);
    QFont small = sansFont(unit * 4.2, QFont::Bold);
    // The title slides down 4 units into place while it fades in. The second line is placed
    // relative to this box and so moves with it.
    const QRectF box(0, h * 0.18 - (1 - appear) * unit * 4, w, unit * 16);
    drawFittedText(p, QStringLiteral("Video Filters"), font, box, Qt::white, QColor(120, 20, 110, 160), unit * 0.8);
    drawFittedText(p, QStringLiteral("SAMPLE MOVIE"), small, box.translated(0, unit * 13), QColor(255, 240, 250),
                   QColor(120, 20, 110, 140), unit * 0.5);
    p.restore();
}

namespace {

QImage homeBackground(int width, int height) {
    // A soft pastel backdrop: blurred colour blobs, a fan of three "filtered" frames of the
    // landscape, sparkles. The lower half stays calm for the screen's buttons.
    QImage image = canvas(width, height, Qt::white);
    QPainter p(&image);
    prepare(p);
    QLinearGradient base(0, 0, width * 0.3, height);
    base.setColorAt(0, QColor(255, 241, 246));
    base.setColorAt(0.5, QColor(250, 236, 255));
    base.setColorAt(1, QColor(236, 240, 255));
    p.fillRect(image.rect(), base);

    // Sizes follow the width alone, so both screen heights get the same cards and badge, and only
    // the vertical positions change.
    const double unit = width / 100.0;
    // The blobs are painted and blurred at quarter size, which is much less work, then stretched.
    // Blurred shapes have no detail to lose by it.
    QImage blobs = canvas(width / 4, height / 4);
    {
        QPainter b(&blobs);
        prepare(b);
        // Lets the spots below be given in full-size coordinates.
        b.scale(0.25, 0.25);
        const struct {
            double x, y, r;
            QColor c;
        } spots[] = {
            {0.1, 0.12, 40, withAlpha(colors::pink(), 120)},   {0.92, 0.2, 36, withAlpha(colors::orange(), 90)},
            {0.85, 0.62, 46, withAlpha(colors::violet(), 70)}, {0.05, 0.75, 40, withAlpha(colors::sky(), 80)},
            {0.5, 0.98, 50, withAlpha(colors::accent(), 60)},
        };
        for (const auto& s : spots) {
            QRadialGradient g(QPointF(s.x * width, s.y * height), s.r * unit);
            g.setColorAt(0, s.c);
            // Fades to the same colour with zero alpha, so that the rim does not shift towards
            // another hue.
            g.setColorAt(1, withAlpha(s.c, 0));
            b.fillRect(QRectF(0, 0, width, height), g);
        }
    }
    p.drawImage(QRectF(0, 0, width, height), blurred(blobs, 12));

    // The fan of frames, centred in the upper part.
    const QSizeF frame(unit * 46, unit * 60);
    const QPointF centre(width * 0.5, height * 0.34);
    // Twice the frame size, 690 x 900 pixels for a width of 750, so the picture stays sharp when
    // drawn tilted and scaled down.
    QImage scene = canvas(static_cast<int>(frame.width() * 2), static_cast<int>(frame.height() * 2));
    {
        QPainter s(&scene);
        prepare(s);
        paintLandscape(s, scene.size(), 4.0);
    }
    // Order is depth: the upright card comes last and lies on top. The values also choose the look
    // below: a negative angle gives the grey card, and a tint with alpha 0 leaves the colours
    // alone.
    const struct {
        double angle, dx;
        QColor tint;
    } cards[] = {
        {-13, -unit * 17, QColor(120, 60, 140, 40)},
        {11, unit * 17, QColor(255, 170, 40, 90)},
        {0, 0, QColor(0, 0, 0, 0)},
    };
    for (const auto& card : cards) {
        p.save();
        // The side cards sit 17 * 0.25 = 4.25 units lower than the middle one, which turns the row
        // into a fan.
        p.translate(centre + QPointF(card.dx, std::abs(card.dx) * 0.25));
        p.rotate(card.angle);
        const QRectF r(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height());
        QPainterPath outline;
        outline.addRoundedRect(r, unit * 5, unit * 5);
        dropShadow(p, outline, QColor(90, 20, 90, 70), QPointF(0, unit * 1.5), static_cast<int>(unit * 3));
        p.fillPath(outline, Qt::white);
        QPainterPath photo;
        const QRectF inner = r.adjusted(unit * 2, unit * 2, -unit * 2, -unit * 2);
        photo.addRoundedRect(inner, unit * 3.4, unit * 3.4);
        // Rounds the photo's corners. The restore at the end of each pass removes the clip and the
        // rotation before the next card.
        p.setClipPath(photo);
        if (card.angle < 0) {
            // One card in black and white, like a filter preview.
            p.drawImage(inner, scene.convertToFormat(QImage::Format_Grayscale8));
            p.fillRect(inner, card.tint);
        } else {
            p.drawImage(inner, scene);
            if (card.tint.alpha() > 0) {
                // Overlay colours the photo while keeping its light and dark parts; a plain fill
                // would veil it.
                p.setCompositionMode(QPainter::CompositionMode_Overlay);
                p.fillRect(inner, card.tint);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
        }
        p.restore();
    }
    // A play badge on the front card (the home screen puts its play button over it: keep
    // app/first_page_controller.cpp's kBadgeCentre and kBadgeRadius in step).
    QPainterPath badge;
    badge.addEllipse(centre, unit * 8, unit * 8);
    dropShadow(p, badge, QColor(90, 0, 80, 90), QPointF(0, unit), static_cast<int>(unit * 2));
    p.fillPath(badge, QColor(255, 255, 255, 235));
    QPainterPath tri;
    // The triangle reaches 4.4 units right but only 2.6 left. Its centre of mass then lies within
    // 0.3 units of the badge's centre, so it looks centred.
    tri.moveTo(centre + QPointF(-unit * 2.6, -unit * 4));
    tri.lineTo(centre + QPointF(unit * 4.4, 0));
    tri.lineTo(centre + QPointF(-unit * 2.6, unit * 4));
    tri.closeSubpath();
    p.fillPath(tri, colors::accent());

    // Sparkles around.
    Rng rng(5);
    for (int i = 0; i < 14; ++i) {
        const QPointF at(rng.range(0.05, 0.95) * width, rng.range(0.04, 0.62) * height);
        // Keeps sparkles off the cards, so fewer than 14 may appear. A skipped one draws no size,
        // so changing this distance also rearranges those after it.
        if (QLineF(at, centre).length() < unit * 36) continue;
        const QColor c = withAlpha(colors::cheerful(i), 150);
        p.fillPath(sparklePath(at, unit * rng.range(1.2, 2.8)), c);
    }
    // Gentle waves at the bottom.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath wave;
        // The layers start at 86%, 90.5% and 95% of the height. They are translucent, so the
        // colour deepens towards the bottom where they overlap.
        const double top = height * (0.86 + layer * 0.045);
        wave.moveTo(0, height);
        wave.lineTo(0, top);
        for (int i = 0; i <= 40; ++i) {
            const double x = width * i / 40.0;
            wave.lineTo(x, top + std::sin(i * 0.35 + layer * 1.9) * unit * 2.2);
        }
        wave.lineTo(width, height);
        wave.closeSubpath();
        const QColor c[] = {withAlpha(colors::pink(), 60), withAlpha(colors::violet(), 50), withAlpha(colors::accent(), 60)};
        p.fillPath(wave, c[layer]);
    }
    return image;
}

QImage modelPicture() {
    // 600 x 750: the 4:5 shape of the effect buttons, at a size where the spot light's default
    // position lands inside the picture.
    QImage image = canvas(600, 750, Qt::black);
    QPainter p(&image);
    prepare(p);
    // A fixed moment, early in the sunset. The picture is taller than wide, so the portrait layout
    // applies.
    paintLandscape(p, QSizeF(600, 750), 3.0);
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

bool makeScenes(const Output& out) {
    // 375 x 667 and 375 x 812 points at 2x.
    const QString bg = out.image(QStringLiteral("homeBg"));
    const QString bgX = out.image(QStringLiteral("homeBgX"));
    const QString model = out.image(QStringLiteral("model"));
    // The opaque format drops the alpha channel, which a full-screen background does not need.
    if (!savePng(homeBackground(750, 1334).convertToFormat(QImage::Format_RGB32), bg)) return false;
    if (!savePng(homeBackground(750, 1624).convertToFormat(QImage::Format_RGB32), bgX)) return false;
    if (!savePng(modelPicture(), model)) return false;
    // Optimising starts only after all three files are saved, and stops at the first failure.
    return optimisePng(bg) && optimisePng(bgX) && optimisePng(model);
}

}  // namespace vf::resgen

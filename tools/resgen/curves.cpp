// The four tone-curve looks, written as Adobe Photoshop Curves files: big-endian 16-bit version 4,
// curve count, then per curve a point count and (output, input) pairs. Curve order: composite,
// red, green, blue.
#include "tools/resgen/generators.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <vector>

namespace vf::resgen {
namespace {

struct Point {
    int input;
    int output;
};
using Curve = std::vector<Point>;

struct Look {
    const char* name;
    Curve composite, red, green, blue;
};

const Look kLooks[] = {
    // "17": faded warm film. Lifted blacks, softened whites, a touch of warmth in the shadows.
    {"17",
     {{0, 26}, {64, 74}, {128, 134}, {192, 194}, {255, 238}},
     {{0, 8}, {128, 140}, {255, 255}},
     {{0, 0}, {128, 130}, {255, 248}},
     {{0, 22}, {128, 118}, {255, 222}}},
    // "aqua": cool teal water look with gentle contrast.
    {"aqua",
     {{0, 0}, {64, 56}, {192, 202}, {255, 255}},
     {{0, 0}, {128, 104}, {255, 232}},
     {{0, 6}, {128, 142}, {255, 255}},
     {{0, 34}, {128, 160}, {255, 255}}},
    // "yellow-red": golden-hour warmth, blues pulled down, reds and yellows pushed.
    {"yellow-red",
     {{0, 0}, {70, 62}, {190, 202}, {255, 255}},
     {{0, 18}, {128, 164}, {255, 255}},
     {{0, 0}, {128, 134}, {255, 242}},
     {{0, 0}, {128, 92}, {255, 196}}},
    // "06": punchy cross-process: deep contrast, green-tinted mids, cyan shadows.
    {"06",
     {{0, 0}, {50, 34}, {128, 128}, {200, 222}, {255, 255}},
     {{0, 0}, {90, 70}, {170, 192}, {255, 255}},
     {{0, 12}, {128, 138}, {255, 246}},
     {{0, 42}, {128, 122}, {255, 210}}},
};

void put16(QByteArray& out, int value) {
    out.append(static_cast<char>((value >> 8) & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

QByteArray encode(const Look& look) {
    QByteArray data;
    put16(data, 4);  // version
    put16(data, 4);  // curves: composite, red, green, blue
    for (const Curve* curve : {&look.composite, &look.red, &look.green, &look.blue}) {
        put16(data, static_cast<int>(curve->size()));
        for (const Point& p : *curve) {
            put16(data, p.output);
            put16(data, p.input);
        }
    }
    return data;
}

}  // namespace

bool makeCurves(const Output& out) {
    for (const Look& look : kLooks) {
        const QString path = out.file(QString::fromLatin1(look.name) + QStringLiteral(".acv"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(encode(look)) < 0) {
            std::fprintf(stderr, "resgen: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

}  // namespace vf::resgen

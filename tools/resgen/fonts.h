#pragma once
// The typefaces the generator draws with and the three the app ships. They come from Debian font
// packages unpacked into a folder (generate.sh does that), so drawing never depends on what
// fonts the machine happens to have installed.
#include <QFont>
#include <QString>

namespace vf::resgen {

struct Typefaces {
    QString sans;     // geometric sans, shipped as "Poppins-Regular"
    QString serif;    // old-style bold italic, shipped as "IowanOldStyle-BoldItalic"
    QString round;    // rounded display face, shipped as "Maple-Regular.otf"
    QString emoji;    // colour emoji, used only to draw stickers
};

// Loads the faces from the unpacked packages under root. Prints what is missing and returns false.
bool loadTypefaces(const QString& root, Typefaces& out);
const Typefaces& typefaces();

QFont sansFont(double pixelSize, int weight = QFont::Normal);
QFont serifFont(double pixelSize);
QFont roundFont(double pixelSize, int weight = QFont::Normal);

// Copies the three shipped fonts into resources/fonts under the names the app asks for, with
// their licence texts.
bool installBundleFonts(const QString& root, const QString& fontsDir);

}  // namespace vf::resgen

/*
 * Registers font files from an unpacked package tree with Qt and keeps the resulting family names
 * in one file-wide record. The font builders read that record, so loading has to come before any
 * drawing with them. Installing the shipped fonts is a separate path that only copies files and
 * doesn't depend on the record.
 */
#include "tools/resgen/fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <cstdio>

namespace vf::resgen {
namespace {

// Holds empty family names until loadTypefaces fills it, and the font builders read it without
// checking.
Typefaces g_faces;

struct FaceFile {
    const char* path;  // relative to the unpacked package root
};

const char* const kSansFiles[] = {"usr/share/fonts/truetype/manrope/Manrope-Regular.ttf",
                                  "usr/share/fonts/truetype/manrope/Manrope-Bold.ttf",
                                  "usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf"};
const char* const kSerifFiles[] = {"usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrepagella-bolditalic.otf"};
const char* const kRoundFiles[] = {"usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf",
                                   "usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf"};
const char* const kEmojiFiles[] = {"usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"};

// Registers every file but returns only the first family name found; the later files, such as the
// bold cuts, add their weights to Qt's font database. One file that can't be loaded makes the
// whole result empty, which loadTypefaces treats as failure.
template <size_t N>
QString loadAll(const QString& root, const char* const (&files)[N]) {
    QString family;
    for (const char* file : files) {
        const QString path = QDir(root).filePath(QString::fromUtf8(file));
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            std::fprintf(stderr, "resgen: cannot load font %s\n", qPrintable(path));
            return {};
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty()) family = families.first();
    }
    return family;
}

// Where each shipped font comes from, the name the app looks it up by, and its licence.
struct BundleFont {
    const char* source;
    const char* target;
    const char* copyright;
    const char* licenceFile;
};

const BundleFont kBundleFonts[] = {
    {"usr/share/fonts/truetype/manrope/Manrope-Regular.ttf", "Poppins-Regular.ttf",
     "usr/share/doc/fonts-manrope/copyright", "Poppins-Regular.LICENSE.txt"},
    {"usr/share/texmf/fonts/opentype/public/tex-gyre/texgyrepagella-bolditalic.otf", "IowanOldStyle-BoldItalic.otf",
     "usr/share/doc/fonts-texgyre/copyright", "IowanOldStyle-BoldItalic.LICENSE.txt"},
    {"usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf", "Maple-Regular.otf",
     "usr/share/doc/fonts-comfortaa/copyright", "Maple-Regular.LICENSE.txt"},
};

bool copyOver(const QString& from, const QString& to) {
    // QFile::copy refuses to overwrite, so a file left by an earlier run has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "resgen: cannot copy %s to %s\n", qPrintable(from), qPrintable(to));
        return false;
    }
    // The copy takes over the source's permissions; setting them here keeps the result writable by
    // its owner whatever the package had.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

}  // namespace

// All four faces are tried before the result is tested, so one run reports a problem in each of
// them. The record is replaced even when this returns false.
bool loadTypefaces(const QString& root, Typefaces& out) {
    out.sans = loadAll(root, kSansFiles);
    out.serif = loadAll(root, kSerifFiles);
    out.round = loadAll(root, kRoundFiles);
    out.emoji = loadAll(root, kEmojiFiles);
    g_faces = out;
    return !out.sans.isEmpty() && !out.serif.isEmpty() && !out.round.isEmpty() && !out.emoji.isEmpty();
}

const Typefaces& typefaces() { return g_faces; }

QFont sansFont(double pixelSize, int weight) {
    QFont font(g_faces.sans);
    // Qt accepts only pixel sizes above zero, so 0.3, which rounds to 0, becomes 1, while 12.6
    // becomes 13.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont serifFont(double pixelSize) {
    QFont font(g_faces.serif);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    // The one serif file loaded is a bold italic, so asking for both matches it and leaves Qt no
    // style to synthesise.
    font.setWeight(QFont::Bold);
    font.setItalic(true);
    return font;
}

QFont roundFont(double pixelSize, int weight) {
    QFont font(g_faces.round);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Stops at the first copy that fails and leaves the files already copied in place. Each font is
// followed by its licence text.
bool installBundleFonts(const QString& root, const QString& fontsDir) {
    QDir().mkpath(fontsDir);
    const QDir base(root);
    for (const BundleFont& font : kBundleFonts) {
        if (!copyOver(base.filePath(QString::fromUtf8(font.source)), QDir(fontsDir).filePath(QString::fromUtf8(font.target))))
            return false;
        if (!copyOver(base.filePath(QString::fromUtf8(font.copyright)),
                      QDir(fontsDir).filePath(QString::fromUtf8(font.licenceFile))))
            return false;
    }
    // The emoji font is not shipped, but the stickers carry its pictures: keep its notice.
    const QString licences = QDir(fontsDir).filePath(QStringLiteral("../licenses"));
    // The path climbs out of the fonts folder: for resources/fonts the notice lands in
    // resources/licenses.
    QDir().mkpath(licences);
    return copyOver(base.filePath(QStringLiteral("usr/share/doc/fonts-noto-color-emoji/copyright")),
                    QDir(licences).filePath(QStringLiteral("NotoColorEmoji-copyright.txt")));
}

}  // namespace vf::resgen

/*
 * Finds resources by name below a root folder and keeps what it loads in process-wide caches. The
 * caches are keyed by root or full path, so Bundle objects with equal roots share entries, and one
 * mutex guards them. Pictures are decoded on first request, while Info.plist and the strings table
 * are each read once per root and then kept. Fonts differ: registerFonts must run before fontNamed
 * or hasFont can find a face.
 */
#include "platform/bundle.h"

#include "platform/localized_strings.h"
#include "platform/log.h"
#include "platform/property_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRawFont>
#include <QStringDecoder>

#include <mutex>

namespace vf::platform {
namespace {

// A resource name must stay a plain name inside its folder.
bool isPlainName(const QString& name) {
    // The ".." test matches anywhere in the name, so a harmless "a..b" is refused as well.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QStringLiteral(".") &&
           !name.contains(QStringLiteral(".."));
}

QString existingFile(const QString& path) { return QFileInfo(path).isFile() ? path : QString(); }

// Picks the root in order: the environment variable, the two installed layouts, then the source
// tree. A layout counts as installed only if it holds an images folder. The environment value is
// taken without checking that it exists.
QString resolveRoot() {
    const QByteArray env = qgetenv("VF_RESOURCES_DIR");
    if (!env.isEmpty()) return QDir(QString::fromLocal8Bit(env)).absolutePath();
    // An installed program reads the bundle installed with it, even on the machine it was built
    // on (where the source tree is still there); a program in the build tree has none beside it
    // and reads the source tree's.
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QString installed = QDir(exeDir).absoluteFilePath(QStringLiteral("../share/videofilters/resources"));
    // An empty exeDir would make the relative path start at the working directory, hence the test
    // before the folder is accepted.
    if (!exeDir.isEmpty() && QFileInfo(installed + QStringLiteral("/images")).isDir()) return QDir::cleanPath(installed);
    // An installed tree may also keep the bundle directly in share/videofilters.
    const QString flat = QDir(exeDir).absoluteFilePath(QStringLiteral("../share/videofilters"));
    if (!exeDir.isEmpty() && QFileInfo(flat + QStringLiteral("/images")).isDir()) return QDir::cleanPath(flat);
    const QString source = QStringLiteral(VF_SOURCE_RESOURCES_DIR);
    if (QFileInfo(source).isDir()) return source;
    // Nothing was found, but a root is still returned; lookups below it then come back empty.
    return QDir::cleanPath(installed);
}

struct FontFace {
    QString family;
    QString styleName;
    int weight = QFont::Normal;
    bool italic = false;
};

// Per-root caches; bundles with the same root share them. Guarded by one mutex: lookups
// may come from worker threads (renders load overlay pictures and fonts).
struct Caches {
    // Not recursive: code that holds it must not call a Bundle method that locks it again, or the
    // thread deadlocks.
    std::mutex mutex;
    QHash<QString, QImage> images;                       // by image path
    QHash<QString, FontFace> fonts;                      // by "root|name"
    QHash<QString, QString> registeredFiles;             // font file path -> family
    QHash<QString, QHash<QString, QString>> strings;     // by root
    QHash<QString, QVariantMap> info;                    // by root
};

Caches& caches() {
    static Caches c;
    return c;
}

}  // namespace

Bundle& Bundle::main() {
    // The root is fixed at the first call, so the application object must exist by then for the
    // executable's folder to be considered. Later changes to the environment variable have no
    // effect.
    static Bundle bundle(resolveRoot());
    return bundle;
}

Bundle::Bundle(QString root) : root_(std::move(root)) {}

QString Bundle::imagePath(const QString& name) const {
    if (!isPlainName(name)) return {};
    // "logo" becomes "logo.png" and "logo.jpg" stays as it is. A dot inside a name counts as an
    // extension too, so "icon.small" is looked up without ".png".
    const QString file = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".png") : name;
    return existingFile(root_ + QStringLiteral("/images/") + file);
}

QImage Bundle::imageNamed(const QString& name) const {
    const QString path = imagePath(name);
    if (path.isEmpty()) return {};
    auto& c = caches();
    {
        std::lock_guard lock(c.mutex);
        auto it = c.images.constFind(path);
        if (it != c.images.constEnd()) return *it;
    }
    // Decoding runs outside the lock so that a large picture doesn't hold up other threads. Two
    // threads may decode the same file at once; the later insert just replaces an equal picture.
    // Failures aren't cached, so the next request tries again.
    QImage image(path);
    if (image.isNull()) {
        log("Could not load image %@", path);
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard lock(c.mutex);
    c.images.insert(path, image);
    return image;
}

QString Bundle::pathForResource(const QString& name, const QString& extension) const {
    const QString file = extension.isEmpty() ? name : name + u'.' + extension;
    if (!isPlainName(name) || !isPlainName(file)) return {};
    return existingFile(root_ + QStringLiteral("/files/") + file);
}

int Bundle::registerFonts() const {
    if (!QGuiApplication::instance()) return 0;  // fonts need a GUI application
    const QDir dir(root_ + QStringLiteral("/fonts"));
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.TTF"),
                           QStringLiteral("*.OTF")},
                          QDir::Files, QDir::Name);
    auto& c = caches();
    int known = 0;
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        QString family;
        {
            std::lock_guard lock(c.mutex);
            family = c.registeredFiles.value(path);
        }
        // Each file is added to the font database once; a repeated call reuses the stored family
        // and only refreshes the face entries. A file that failed has no entry and is tried again.
        if (family.isEmpty()) {
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            if (families.isEmpty()) {
                log("Could not register font %@", path);
                continue;
            }
            family = families.first();
        }
        // The exact face (e.g. Bold Italic) of a family with several files.
        const QRawFont raw(path, 12);
        FontFace face{family, raw.isValid() ? raw.styleName() : QString(),
                      raw.isValid() ? raw.weight() : int(QFont::Normal),
                      raw.isValid() && raw.style() != QFont::StyleNormal};
        std::lock_guard lock(c.mutex);
        c.registeredFiles.insert(path, family);
        // "Foo-Bold.ttf" is found as "Foo-Bold" and as "Foo-Bold.ttf". If "Foo.otf" and "Foo.ttf"
        // both exist, the base name "Foo" ends up with the .ttf face, as files are handled in name
        // order.
        c.fonts.insert(root_ + u'|' + info.completeBaseName(), face);
        c.fonts.insert(root_ + u'|' + info.fileName(), face);
        ++known;
    }
    return known;
}

bool Bundle::hasFont(const QString& name) const {
    auto& c = caches();
    std::lock_guard lock(c.mutex);
    return c.fonts.contains(root_ + u'|' + name);
}

QFont Bundle::fontNamed(const QString& name, double pointSize) const {
    // Rounds to whole pixels, so 12.5 gives 13. The minimum is 1 because QFont rejects a pixel
    // size of zero or less.
    const int pixels = qMax(1, qRound(pointSize));
    FontFace face;
    {
        auto& c = caches();
        std::lock_guard lock(c.mutex);
        auto it = c.fonts.constFind(root_ + u'|' + name);
        if (it == c.fonts.constEnd()) {
            QFont fallback;
            fallback.setPixelSize(pixels);
            return fallback;
        }
        face = *it;
    }
    QFont font(face.family);
    // The style name tells apart faces that share a family; weight and slant are set as well, for
    // a face that reports no style name.
    if (!face.styleName.isEmpty()) font.setStyleName(face.styleName);
    font.setWeight(QFont::Weight(face.weight));
    font.setItalic(face.italic);
    font.setPixelSize(pixels);
    return font;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const {
    auto& c = caches();
    // Held while the file is read, so threads asking at the same time cause a single read.
    std::lock_guard lock(c.mutex);
    auto it = c.info.find(root_);
    if (it == c.info.end()) {
        QVariantMap map;
        const QString path = root_ + QStringLiteral("/Info.plist");
        if (QFileInfo::exists(path)) {
            QString error;
            if (auto value = readPropertyList(path, &error)) {
                map = value->toMap();
            } else {
                log("Could not read Info.plist: %@", error);
            }
        }
        // A missing or unreadable file is stored as an empty map, so it isn't read or logged
        // again, and a file added later goes unnoticed until restart.
        it = c.info.insert(root_, map);
    }
    return it->value(key);
}

QString Bundle::displayName() const {
    QString name = objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    if (name.isEmpty()) name = objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    return name.isEmpty() ? QStringLiteral("Video Filters") : name;
}

QString Bundle::shortVersion() const {
    return objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
}

QString Bundle::buildNumber() const { return objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString(); }

QString Bundle::localizedString(const QString& key) const {
    auto& c = caches();
    std::lock_guard lock(c.mutex);
    auto it = c.strings.find(root_);
    if (it == c.strings.end()) {
        QHash<QString, QString> table;
        QFile file(root_ + QStringLiteral("/strings/Localizable.strings"));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // Tables are UTF-8, or UTF-16 with a byte-order mark as older tools write them.
            const bool utf16 = bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff");
            // For UTF-16 the decoder takes the byte order from the mark itself, so both orders
            // share this branch.
            QStringDecoder decode(utf16 ? QStringConverter::Utf16 : QStringConverter::Utf8);
            table = parseStringsTable(decode(bytes));
        }
        // Without a strings file an empty table is cached, and from then on each key is returned
        // as its own text.
        it = c.strings.insert(root_, table);
    }
    return it->value(key, key);
}

QString localizedString(const QString& key) { return Bundle::main().localizedString(key); }

}  // namespace vf::platform

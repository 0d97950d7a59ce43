#pragma once
// The app's resource bundle: pictures, files, fonts, Info.plist and localized strings, looked
// up by name below one root folder:
//   root   $VF_RESOURCES_DIR, else the repository's resources/ folder, else
//          <executable dir>/../share/videofilters/resources (or ../share/videofilters)
//   images <root>/images/NAME.png, or <root>/images/NAME when NAME has an extension
//   files  <root>/files/NAME.EXT
//   fonts  <root>/fonts/*.ttf|*.otf, known by file base name and by file name
//   info   <root>/Info.plist
//   text   <root>/strings/Localizable.strings
// A missing resource gives a null image or an empty path, never an error. Names that would
// leave the root (a '/' or "..") find nothing.
#include <QFont>
#include <QImage>
#include <QString>
#include <QVariant>

namespace vf::platform {

class Bundle {
public:
    // The app's bundle (root resolved once, on first use).
    static Bundle& main();

    explicit Bundle(QString root);

    const QString& root() const { return root_; }

    // A picture, cached, in Format_ARGB32_Premultiplied; null when missing or unreadable.
    QImage imageNamed(const QString& name) const;
    // Path of <root>/images/NAME(.png), or empty.
    QString imagePath(const QString& name) const;

    // Path of a bundled file, or empty. `extension` may be empty (then NAME is the file name).
    QString pathForResource(const QString& name, const QString& extension) const;

    // Registers every font file of <root>/fonts with the application. Safe to call again.
    // Returns how many font files are known.
    int registerFonts() const;
    // The font of that file at `pointSize` (one point is one pixel in this app), or the
    // app's default font at that size when the name is unknown.
    QFont fontNamed(const QString& name, double pointSize) const;
    bool hasFont(const QString& name) const;

    // Info.plist values.
    QVariant objectForInfoDictionaryKey(const QString& key) const;
    QString displayName() const;   // CFBundleDisplayName, else CFBundleName, else "Video Filters"
    QString shortVersion() const;  // CFBundleShortVersionString
    QString buildNumber() const;   // CFBundleVersion

    // The localized text for `key`; the key itself when no table has it.
    QString localizedString(const QString& key) const;

private:
    QString root_;
};

// Shorthand for Bundle::main().localizedString(key).
QString localizedString(const QString& key);

}  // namespace vf::platform

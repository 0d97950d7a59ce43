// User defaults, the more-apps address setting, app folders, screen sizes and the URL opener.
#include "platform/app_folders.h"
#include "platform/screen.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "testsupport/qt_printers.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace vf::platform {
namespace {

TEST(UserDefaultsTest, BooleansDefaultToNoAndPersist) {
    auto& d = UserDefaults::standard();
    // The store is shared and persistent: a value left by an earlier run would hide the default
    // that is checked next.
    d.removeObjectForKey("isRate");
    EXPECT_FALSE(d.boolForKey("isRate"));
    // boolForKey gives false both for a missing key and for a stored false; only hasKey tells them
    // apart, as the AlbumCreated key below shows.
    EXPECT_FALSE(d.hasKey("isRate"));
    d.setBool(true, "isRate");
    EXPECT_TRUE(d.boolForKey("isRate"));
    d.setBool(false, "AlbumCreated");
    EXPECT_TRUE(d.hasKey("AlbumCreated"));
    EXPECT_FALSE(d.boolForKey("AlbumCreated"));
    d.removeObjectForKey("isRate");
    d.removeObjectForKey("AlbumCreated");
    // The file lives in the private test config folder, never the user's.
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).contains("test-home"));
}

TEST(UserDefaultsTest, MoreAppsAddressIsASettingWithoutADefault) {
    auto& d = UserDefaults::standard();
    const struct {
        const char* stored;  // nullptr: unset
        QUrl expected;
    } cases[] = {
        {nullptr, QUrl()},
        {"", QUrl()},
        {"https://example.com/dev", QUrl("https://example.com/dev")},
        {"  http://example.com/apps ", QUrl("http://example.com/apps")},
        {"file:///etc/passwd", QUrl()},
        {"not an address", QUrl()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(unset)");
        // Each case starts from a missing key, so the nullptr case really reads an unset value and
        // no case inherits the one before.
        d.removeObjectForKey("moreAppsURL");
        if (c.stored) d.setString(c.stored, "moreAppsURL");
        EXPECT_EQ(moreAppsURL(), c.expected);
    }
    d.removeObjectForKey("moreAppsURL");
}

TEST(AppFoldersTest, FoldersAreCreatedUnderTheAppsXdgLocations) {
    const QString docs = documentsDirectory();
    const QString caches = cachesDirectory();
    const QString tmp = temporaryDirectory();
    // The folders are checked right after being asked for, so the functions themselves must create
    // them. The slashes on both sides of the name mean that each folder lies inside the app's own,
    // not beside it.
    for (const QString& f : {docs, caches, tmp}) {
        ASSERT_FALSE(f.isEmpty());
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        EXPECT_TRUE(f.contains("/videofilters/")) << f.toStdString();
    }
    EXPECT_NE(docs, caches);
    EXPECT_NE(caches, tmp);
    EXPECT_EQ(documentsPath("croppedvideo1.mp4"), QDir(docs).filePath("croppedvideo1.mp4"));
    // Masks out the read and write bits for other users: mode 0700 or 0750 passes, 0755 fails.
    // Group access is not checked.
    EXPECT_EQ(QFileInfo(docs).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
}

TEST(ScreenTest, ParsesSizesAndDefaultsToTallPhone) {
    EXPECT_EQ(Screen::mainScreen().bounds(), QRectF(0, 0, 375, 812));
    EXPECT_EQ(parseScreenSize("375x667"), QSize(375, 667));
    // Spaces around the size and a capital X are accepted.
    EXPECT_EQ(parseScreenSize(" 320X480 "), QSize(320, 480));
    // Covers a missing side, a sign, leading text and sizes out of range: 66700 is too tall and
    // 10x10 too small, though both are well formed.
    for (const char* bad : {"", "375", "375x", "x667", "-375x667", "375x66700", "10x10", "a375x667"})
        EXPECT_FALSE(parseScreenSize(bad).has_value()) << bad;
}

TEST(URLOpenerTest, RefusesInvalidAddressesAndUsesTheInstalledOpener) {
    QList<QUrl> opened;
    setURLOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    EXPECT_FALSE(openURL(QUrl()));
    // This text has no scheme, so there is nothing to choose a program by.
    EXPECT_FALSE(openURL(QUrl("not a url")));
    EXPECT_TRUE(openURL(QUrl("https://apps.apple.com/developer/id1")));
    // Comparing the whole list also proves that the two refused addresses never reached the
    // opener.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://apps.apple.com/developer/id1")});
    // The installed opener refers to the local list, so it must be replaced before the test
    // returns.
    setURLOpener({});
}

// A local file or folder is handed to the desktop only when an application opens its type;
// otherwise openURL says it could not, instead of starting an opener that finds nothing.
TEST(URLOpenerTest, LocalFilesOpenOnlyWithADefaultApplication) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file stays empty, so its type, video/quicktime, has to come from the .mov ending.
    const QString movie = dir.filePath("movie.mov");
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QList<QUrl> opened;
    QStringList asked;
    setURLOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    const struct {
        QUrl url;
        QString application;  // the desktop's default for the type
        bool opens;
    } cases[] = {
        {QUrl::fromLocalFile(movie), "player.desktop", true},
        {QUrl::fromLocalFile(movie), "", false},
        {QUrl::fromLocalFile(dir.path()), "files.desktop", true},
        {QUrl::fromLocalFile(dir.path()), "", false},
        {QUrl("https://example.com/apps"), "", true},  // web addresses go to the browser
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString() + " with \"" + c.application.toStdString() + '"');
        opened.clear();
        asked.clear();
        // Holds the current case by reference; the next pass installs a new finder, and the last
        // one is removed after the loop.
        setDefaultApplicationFinder([&](const QString& type) {
            asked << type;
            return c.application;
        });
        EXPECT_EQ(openURL(c.url), c.opens);
        // When no application is found, openURL must return false and also leave the opener
        // uncalled.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.url.isLocalFile()) {
            // Exactly one question per address, with the MIME type as the key; a folder is asked
            // about as inode/directory.
            EXPECT_EQ(asked, QStringList{QFileInfo(c.url.toLocalFile()).isDir() ? "inode/directory" : "video/quicktime"});
        }
    }
    setDefaultApplicationFinder({});
    setURLOpener({});
}

}  // namespace
}  // namespace vf::platform

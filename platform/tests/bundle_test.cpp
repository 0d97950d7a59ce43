// Bundle look-ups by name in a resource folder the test builds.
#include "platform/bundle.h"
#include "platform/property_list.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>

#include <filesystem>

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

// Points a Bundle at a resource folder built afresh for each fixture test and checks what its
// look-ups return for good, missing and damaged files. SetUp fills the folder through writeFile,
// and each test then makes its own Bundle on root(). The last test uses no fixture and looks at
// Bundle::main() instead. writeFile creates the parent folders first, because QFile::open does
// not. A failed open counts as a fatal failure, but it returns only from writeFile, not from its
// caller.
void writeFile(const std::filesystem::path& path, const QByteArray& bytes) {
    std::filesystem::create_directories(path.parent_path());
    QFile f(QString::fromStdString(path.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// googletest makes a new fixture object for each test, so dir is a new folder each time and a test
// may change files without touching another's.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto r = dir.path();
        // Width and height differ so that swapped sides would show. The image has no alpha, yet
        // the look-up must return premultiplied ARGB, so the conversion is covered too.
        QImage red(8, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        std::filesystem::create_directories(r / "images");
        ASSERT_TRUE(red.save(QString::fromStdString((r / "images/ratio.png").string())));
        // A 1x1 GIF (Qt reads GIF but cannot write it).
        writeFile(r / "images/th_1.gif", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                                    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", 35));
        // The name is right but the bytes do not decode; the look-up must give a null image here,
        // just as for an absent file.
        writeFile(r / "images/broken.png", "not a picture");
        writeFile(r / "files/gif_3.gif", "GIF89a");
        writeFile(r / "files/17.acv", QByteArray(10, '\0'));
        // This file exists so that "../files/secret" names something real: an empty answer then
        // comes from refusing the path, not from finding nothing there.
        writeFile(r / "files/secret", "outside");
        // Covers both comment styles, escaped quotes in a key, an escaped newline in a value, and
        // an entry without its semicolon placed before "Later", so the reader has to pick up again
        // after it.
        writeFile(r / "strings/Localizable.strings",
                  "/* comment */\n\"Please Wait\" = \"Bitte warten\";\n// line comment\n"
                  "\"Quote \\\"q\\\"\" = \"Line\\nbreak\";\nbroken entry without semicolon\n\"Later\" = \"ok\";\n");
        writeFile(r / "Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                  "<plist version=\"1.0\"><dict>"
                  "<key>CFBundleDisplayName</key><string>Video Filters</string>"
                  "<key>CFBundleShortVersionString</key><string>1.4</string>"
                  "<key>CFBundleVersion</key><string>27</string>"
                  "<key>Sizes</key><array><integer>1</integer><real>2.5</real><true/></array>"
                  "</dict></plist>\n");
        std::filesystem::create_directories(r / "fonts");
        // copy_file throws when the source is absent, so a machine running these tests needs this
        // font installed.
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", r / "fonts/Test-Bold.ttf");
        writeFile(r / "fonts/Broken.otf", "not a font");
    }
    vf::test::TempDir dir;
    QString root() const { return QString::fromStdString(dir.path().string()); }
};

TEST_F(BundleTest, FindsImagesByNameAndNothingForMissingOrBrokenOnes) {
    Bundle b(root());
    const QImage ratio = b.imageNamed("ratio");
    ASSERT_FALSE(ratio.isNull());
    EXPECT_EQ(ratio.size(), QSize(8, 4));
    EXPECT_EQ(ratio.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(QColor(ratio.pixel(1, 1)), QColor(Qt::red));
    EXPECT_FALSE(b.imageNamed("th_1.gif").isNull()) << "names with an extension are used as they are";
    // In turn: an absent name, an empty one, a file that does not decode, a path climbing out of
    // the image folder, an absolute path, and a trailing "..".
    for (const char* missing : {"s_12", "", "broken", "../files/gif_3.gif", "/etc/passwd", "ratio.png/.."})
        EXPECT_TRUE(b.imageNamed(missing).isNull()) << missing;
}

TEST_F(BundleTest, FindsFilesByNameAndExtension) {
    Bundle b(root());
    EXPECT_EQ(b.pathForResource("gif_3", "gif"), root() + "/files/gif_3.gif");
    EXPECT_EQ(b.pathForResource("17", "acv"), root() + "/files/17.acv");
    EXPECT_TRUE(b.pathForResource("Birthday", "plist").isEmpty());
    EXPECT_TRUE(b.pathForResource("sample", "mov").isEmpty());
    EXPECT_TRUE(b.pathForResource("../files/secret", "").isEmpty());
    // The extension is joined to the path as well, so separators in it must be refused just like
    // those in the name.
    EXPECT_TRUE(b.pathForResource("secret", "/../x").isEmpty());
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheKey) {
    Bundle b(root());
    EXPECT_EQ(b.localizedString("Please Wait"), "Bitte warten");
    EXPECT_EQ(b.localizedString("Quote \"q\""), "Line\nbreak");
    EXPECT_EQ(b.localizedString("Later"), "ok") << "a malformed entry does not lose the rest";
    EXPECT_EQ(b.localizedString("Processing..."), "Processing...");
    // A Bundle on a folder that does not exist can still be used; each key simply comes back
    // unchanged.
    Bundle empty(root() + "/nowhere");
    EXPECT_EQ(empty.localizedString("Please Wait"), "Please Wait");
}

TEST_F(BundleTest, ReadsInfoPlistAndSurvivesACorruptOne) {
    Bundle b(root());
    EXPECT_EQ(b.displayName(), "Video Filters");
    EXPECT_EQ(b.shortVersion(), "1.4");
    EXPECT_EQ(b.buildNumber(), "27");
    EXPECT_EQ(b.objectForInfoDictionaryKey("Sizes").toList(), QVariantList({qint64(1), 2.5, true}));

    vf::test::TempDir other;
    // The XML stops inside the dict, so parsing fails as a whole. The display name then comes from
    // a built-in default, which equals the one in the good file, while the version stays empty.
    writeFile(other.path() / "Info.plist", "<plist><dict><key>x</key>");
    Bundle broken(QString::fromStdString(other.path().string()));
    EXPECT_EQ(broken.displayName(), "Video Filters");
    EXPECT_TRUE(broken.shortVersion().isEmpty());
    QString error;
    EXPECT_FALSE(readPropertyList(QString::fromStdString((other.path() / "Info.plist").string()), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BundleTest, RegistersFontsByBaseNameAndFileName) {
    Bundle b(root());
    EXPECT_EQ(b.registerFonts(), 1) << "the broken font file is skipped";
    EXPECT_EQ(b.registerFonts(), 1) << "registering again is harmless";
    for (const char* name : {"Test-Bold", "Test-Bold.ttf"}) {
        ASSERT_TRUE(b.hasFont(name)) << name;
        const QFont f = b.fontNamed(name, 24);
        // The file was copied under another name, so the family and weight can only come from the
        // font data; the file name serves just as the look-up key.
        EXPECT_EQ(QFontInfo(f).family(), "DejaVu Sans") << name;
        EXPECT_TRUE(QFontInfo(f).bold()) << name;
        EXPECT_EQ(f.pixelSize(), 24);
    }
    // An unknown name still yields a usable font at the pixel size asked for; hasFont is the way
    // to tell the two apart.
    const QFont fallback = b.fontNamed("Poppins-Regular", 13);
    EXPECT_FALSE(b.hasFont("Poppins-Regular"));
    EXPECT_EQ(fallback.pixelSize(), 13);
}

TEST(BundleRootTest, MainBundleHonoursTheEnvironment) {
    // The test environment does not set VF_RESOURCES_DIR: the repository's folder is used when
    // it exists, else the installed location next to the program.
    if (qEnvironmentVariableIsSet("VF_RESOURCES_DIR")) GTEST_SKIP();
    // With VF_SOURCE_DIR unset this becomes "/resources", which normally does not exist, so the
    // installed location is expected.
    const QString repo = qEnvironmentVariable("VF_SOURCE_DIR") + "/resources";
    if (QFileInfo(repo).isDir()) {
        EXPECT_EQ(Bundle::main().root(), repo);
    } else {
        EXPECT_TRUE(Bundle::main().root().endsWith("/share/videofilters/resources"));
    }
}

}  // namespace
}  // namespace vf::platform

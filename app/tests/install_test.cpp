// `cmake --install` into a scratch prefix, then the installed programs: the app starts with no
// source tree to fall back on and reads the bundle installed with it, takes a movie handed over
// by a later start; the command-line tool answers --help; the desktop entry, the AppStream
// metadata and the manual pages pass their validators; every icon size is there.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/test_support.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new vf::test::TempDir;
        const auto installed =
            vf::test::runCommand({VF_CMAKE, "--install", VF_BUILD_DIR, "--prefix", (dir->path() / "usr").string()});
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
    }
    static void TearDownTestSuite() { delete dir; }
    static fs::path prefix() { return dir->path() / "usr"; }
    static std::string at(const std::string& relative) { return (prefix() / relative).string(); }
    static inline vf::test::TempDir* dir = nullptr;
};

TEST_F(InstallTest, DesktopFilesPassTheirValidators) {
    for (const char* file : {"bin/videofilters", "bin/videofilters-cli", "share/applications/videofilters.desktop",
                             "share/metainfo/org.videofilters.VideoFilters.metainfo.xml",
                             "share/man/man1/videofilters.1", "share/man/man1/videofilters-cli.1",
                             "share/videofilters/resources/Info.plist"})
        EXPECT_TRUE(fs::exists(at(file))) << file;
    for (int size : {48, 64, 128, 192, 256, 512}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const QImage icon(QString::fromStdString(at("share/icons/hicolor/" + name + "/apps/videofilters.png")));
        EXPECT_EQ(icon.size(), QSize(size, size)) << name;
    }
    const auto desktop = vf::test::runCommand({"desktop-file-validate", at("share/applications/videofilters.desktop")});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
    EXPECT_EQ(desktop.output, "");
    const auto appstream = vf::test::runCommand(
        {"appstreamcli", "validate", "--no-net", at("share/metainfo/org.videofilters.VideoFilters.metainfo.xml")});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output;
    for (const char* page : {"videofilters.1", "videofilters-cli.1"}) {
        // groff's warnings all on; the page must read without one.
        const auto man = vf::test::runCommand({"groff", "-man", "-ww", "-z", at(std::string("share/man/man1/") + page)});
        EXPECT_EQ(man.exitCode, 0) << page << man.output;
        EXPECT_EQ(man.output, "") << page;
    }
}

TEST_F(InstallTest, InstalledProgramsAnswerHelp) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{at("bin/videofilters"), "--help"}, "--screen"},
        {{at("bin/videofilters"), "--version"}, "videofilters 1."},
        {{at("bin/videofilters-cli"), "--help"}, "library"},
        {{at("bin/videofilters-cli"), "thumbnail", "--help"}, "--time SECONDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // Not even a platform to draw on: --help needs none.
        auto args = c.args;
        args.insert(args.begin(), {"env", "-u", "QT_QPA_PLATFORM", "-u", "DISPLAY"});
        const auto r = vf::test::runCommand(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(contains(r.output, c.says)) << r.output;
    }
}

TEST_F(InstallTest, InstalledAppFindsItsBundleAndTakesAMovieFromALaterStart) {
    vf::test::TempDir home;
    vf::test::ClipOptions o;
    o.seconds = 1;
    o.width = 160;
    o.height = 120;
    ASSERT_FALSE(vf::test::makeClip(home / "first.mov", o).empty());
    ASSERT_FALSE(vf::test::makeClip(home / "second.mov", o).empty());
    // The runtime folder holds the hand-off socket, whose path must stay short (a socket's
    // address holds 107 bytes): a folder in the test's own runtime folder, closed to others.
    const fs::path runtime = fs::path(qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString()) / "installed";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VF_RESOURCES_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* folder : {"data", "config", "cache"})
        env.insert(QStringLiteral("XDG_%1_HOME").arg(QString(folder).toUpper()), QString::fromStdString((home / folder).string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    auto start = [&](QProcess& process, const fs::path& movie) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString(at("bin/videofilters")),
                      {QStringLiteral("--screen"), QStringLiteral("375x667"), QString::fromStdString(movie.string())});
        return process.waitForStarted(10000);
    };
    // The first start fills the library with the bundle's sample movies. The installed bundle
    // here has one of the two: the one the source tree also has must not be read instead.
    fs::remove(at("share/videofilters/resources/files/sample-portrait.mov"));
    QProcess running;
    ASSERT_TRUE(start(running, home / "first.mov"));
    const fs::path movies = home / "data" / "videofilters" / "Library" / "Movies";
    auto moviesInLibrary = [&] {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(movies, ec); !ec && it != fs::directory_iterator(); ++it)
            n += it->path().extension() == ".mov";
        return n;
    };
    for (int i = 0; i < 600 && (moviesInLibrary() < 1 || !fs::exists(runtime / "videofilters.socket")); ++i)
        running.waitForFinished(100);
    ASSERT_EQ(running.state(), QProcess::Running) << running.readAll().toStdString();

    // A later start hands its movie to the running app and ends.
    QProcess later;
    ASSERT_TRUE(start(later, home / "second.mov"));
    ASSERT_TRUE(later.waitForFinished(60000)) << later.readAll().toStdString();
    EXPECT_EQ(later.exitCode(), 0) << later.readAll().toStdString();
    const fs::path log = home / "data" / "videofilters" / "videofilters.log";
    auto logged = [&] {
        QFile f(QString::fromStdString(log.string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    for (int i = 0; i < 300 && !contains(logged(), "second.mov"); ++i) running.waitForFinished(100);
    EXPECT_TRUE(contains(logged(), "Opening " + (home / "second.mov").string())) << logged();
    EXPECT_EQ(running.state(), QProcess::Running);

    running.terminate();  // as logging out does: the app quits the ordinary way
    ASSERT_TRUE(running.waitForFinished(60000));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0) << running.readAll().toStdString();
    // Seeded from the installed bundle alone: its one sample, not the source tree's two.
    EXPECT_EQ(moviesInLibrary(), 1u);
}

}  // namespace

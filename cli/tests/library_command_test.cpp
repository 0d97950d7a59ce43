// videofilters-cli library: import, list, check and access on the library the app uses (the
// XDG data folder), side by side with a library the test opens itself.
#include "platform/photos/photo_library.h"
#include "testsupport/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using vf::photos::AuthorizationStatus;
using vf::photos::PhotoLibrary;

class LibraryCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        suiteDir = new vf::test::TempDir;
        vf::test::ClipOptions o;
        o.seconds = 0.5;
        o.width = 160;
        o.height = 120;
        o.audio = false;
        ASSERT_FALSE(vf::test::makeClip(*suiteDir / "clip.mov", o).empty());
    }
    static void TearDownTestSuite() { delete suiteDir; }

    // The tool with this test's own data folder.
    vf::test::CommandResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "XDG_DATA_HOME=" + data.path().string(), VF_CLI_PATH, "library"});
        return vf::test::runCommand(args);
    }

    fs::path folder() const { return data.path() / "videofilters" / "Library"; }

    // The movies "library list" prints on its standard output (the log goes to standard error).
    QJsonArray listed() {
        const auto result = vf::test::runCommand({"env", "XDG_DATA_HOME=" + data.path().string(), "sh", "-c",
                                                  "exec \"$0\" library list 2>/dev/null", VF_CLI_PATH});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).array();
    }

    static inline vf::test::TempDir* suiteDir = nullptr;
    vf::test::TempDir data;
};

TEST_F(LibraryCommandTest, ImportListAndAlbumsInTheAppsLibrary) {
    auto imported = cli({"import", (*suiteDir / "clip.mov").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    const QJsonObject added = QJsonDocument::fromJson(QByteArray::fromStdString(imported.output)).object();
    const std::string id = added["id"].toString().toStdString();
    ASSERT_FALSE(id.empty()) << imported.output;

    // The app's library (same folder) sees it, and saves one more into an album.
    {
        auto opened = PhotoLibrary::open(folder());
        ASSERT_TRUE(opened) << opened.error().description;
        ASSERT_EQ(opened.value()->fetchMovies().size(), 1u);
        opened.value()->setAuthorizationStatus(AuthorizationStatus::Authorized);
        std::promise<bool> saved;
        opened.value()->saveVideo(*suiteDir / "clip.mov", "Trips", [&](auto r) { saved.set_value(r.ok()); });
        ASSERT_TRUE(saved.get_future().get());
    }

    const auto listed = cli({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const QJsonArray movies = QJsonDocument::fromJson(QByteArray::fromStdString(listed.output)).array();
    ASSERT_EQ(movies.size(), 2) << listed.output;
    const QJsonObject newest = movies[0].toObject();
    const QJsonObject oldest = movies[1].toObject();
    EXPECT_EQ(oldest["id"].toString().toStdString(), id);
    EXPECT_EQ(oldest["albums"].toArray().size(), 0);
    EXPECT_EQ(newest["albums"].toArray(), QJsonArray{"Trips"});
    for (const auto& movie : {newest, oldest}) {
        const fs::path file = movie["file"].toString().toStdString();
        EXPECT_EQ(file.parent_path(), folder() / "Movies");
        EXPECT_TRUE(fs::exists(file));
        EXPECT_NEAR(movie["duration"].toDouble(), 0.5, 0.05);
        EXPECT_TRUE(movie["creationDate"].toString().endsWith("Z")) << movie["creationDate"].toString().toStdString();
    }

    // What is no movie is refused and adds nothing.
    { std::ofstream(*suiteDir / "notes.mov") << "not a movie"; }
    EXPECT_EQ(cli({"import", (*suiteDir / "notes.mov").string()}).exitCode, 1);
    EXPECT_EQ(cli({"import"}).exitCode, 2);
}

// Opening the library held a read of its version while the next statement began to write,
// which SQLite refuses at once ("database is locked") instead of waiting for the other writer.
TEST_F(LibraryCommandTest, TwentyImportsAndListsSideBySideAllSucceed) {
    constexpr int kRuns = 20;
    std::vector<std::future<vf::test::CommandResult>> imports, lists;
    for (int i = 0; i < kRuns; ++i) {
        imports.push_back(std::async(std::launch::async, [this] { return cli({"import", (*suiteDir / "clip.mov").string()}); }));
        lists.push_back(std::async(std::launch::async, [this] { return cli({"list"}); }));
    }
    std::set<std::string> ids;
    for (auto& f : imports) {
        const auto r = f.get();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        ids.insert(QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).object()["id"].toString().toStdString());
    }
    for (auto& f : lists) {
        const auto r = f.get();
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    EXPECT_EQ(ids.size(), size_t(kRuns));
    const QJsonArray movies = listed();
    ASSERT_EQ(movies.size(), kRuns);
    std::set<std::string> listedIds, files;
    for (const auto& m : movies) {
        listedIds.insert(m.toObject()["id"].toString().toStdString());
        files.insert(m.toObject()["file"].toString().toStdString());
    }
    EXPECT_EQ(listedIds, ids);
    EXPECT_EQ(files.size(), size_t(kRuns)) << "each import has a file of its own";
}

// A full disk read "Input/output error". The test's own small disk is mounted in a mount
// namespace of its own (which needs root, or the right to make one: otherwise it is skipped).
TEST_F(LibraryCommandTest, AFullDiskSaysSoAndSavesNothing) {
    vf::test::ClipOptions o;
    o.seconds = 2;
    o.width = 640;
    o.height = 480;
    const fs::path big = data.path() / "big.mov";
    ASSERT_FALSE(vf::test::makeClip(big, o).empty());
    ASSERT_GT(fs::file_size(big), 300u * 1024);
    const fs::path disk = data.path() / "small-disk";
    fs::create_directory(disk);
    const auto onSmallDisk = [&](const std::string& command) {
        return vf::test::runCommand({"unshare", "-m", "sh", "-c",
                                     "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 99; " + command, disk.string(),
                                     VF_CLI_PATH, big.string()});
    };
    if (onSmallDisk("true").exitCode != 0) GTEST_SKIP() << "no mount namespace for a small disk here";
    struct Case { const char* name; std::string command; const char* says; };
    const Case cases[] = {
        {"library import", "XDG_DATA_HOME=\"$0\" \"$1\" library import \"$2\"; s=$?; ls -A \"$0\"/videofilters/Library/Movies; exit $s",
         "The disk of the photo library is full"},
        {"export", "\"$1\" export --preset highest --type mov \"$2\" \"$0\"/out.mov; s=$?; ls -A \"$0\"; exit $s",
         "The disk is full: the movie was not saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = onSmallDisk(c.command);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Input/output error"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(".mov\n"), std::string::npos) << "nothing is left on the disk: " << r.output;
    }
}

TEST_F(LibraryCommandTest, CheckReportsAMissingFileUntilItIsBack) {
    ASSERT_EQ(cli({"import", (*suiteDir / "clip.mov").string()}).exitCode, 0);
    auto check = cli({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.output;

    const fs::path away = data.path() / "away.mov";
    std::string file;
    {
        // While the app has the library open, the tool repairs nothing and reports.
        auto app = PhotoLibrary::open(folder());
        ASSERT_TRUE(app) << app.error().description;
        file = app.value()->fetchMovies().at(0).fileURL.string();
        fs::rename(file, away);
        check = cli({"check"});
        EXPECT_EQ(check.exitCode, 1) << check.output;
        EXPECT_NE(check.output.find(file), std::string::npos) << check.output;
    }
    // Alone, opening keeps the movie: it is unavailable, and the check says so.
    check = cli({"check"});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_NE(check.output.find(file), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("unavailable"), std::string::npos) << check.output;
    EXPECT_TRUE(fs::exists(away));

    fs::rename(away, file);
    check = cli({"check"});
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // What is no movie is set aside, and the check points at it until the user has moved it.
    { std::ofstream(folder() / "Movies" / "notes.txt") << "not a movie"; }
    check = cli({"check"});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    const fs::path setAside = folder() / "Movies" / "Set Aside" / "notes.txt";
    EXPECT_NE(check.output.find(setAside.string()), std::string::npos) << check.output;
    EXPECT_TRUE(fs::exists(setAside));
    fs::remove(setAside);
    EXPECT_EQ(cli({"check"}).exitCode, 0);
}

// A movie file, or the whole movie folder, away between two "library list" runs: listed as
// unavailable meanwhile, and there again, file and all, once it is back.
TEST_F(LibraryCommandTest, ListingWhileFilesAreAwayLosesNothing) {
    struct Case {
        const char* name;
        bool wholeFolder;
    };
    for (const Case& c : {Case{"one movie's file", false}, Case{"the whole movie folder", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        ASSERT_EQ(cli({"import", (*suiteDir / "clip.mov").string()}).exitCode, 0);
        ASSERT_EQ(cli({"import", (*suiteDir / "clip.mov").string()}).exitCode, 0);
        QJsonArray movies = listed();
        ASSERT_EQ(movies.size(), 2);
        const fs::path file = movies[0].toObject()["file"].toString().toStdString();
        const fs::path moved = c.wholeFolder ? folder() / "Movies" : file;
        const fs::path away = data.path() / "away";
        fs::rename(moved, away);

        movies = listed();
        ASSERT_EQ(movies.size(), 2) << "nothing leaves the library while it is away";
        EXPECT_FALSE(movies[0].toObject()["available"].toBool());
        EXPECT_EQ(movies[1].toObject()["available"].toBool(), !c.wholeFolder);
        EXPECT_EQ(fs::exists(folder() / "Movies"), !c.wholeFolder) << "the movie folder is not made again";

        fs::rename(away, moved);
        movies = listed();
        ASSERT_EQ(movies.size(), 2);
        for (const auto& movie : movies) {
            const fs::path kept = movie.toObject()["file"].toString().toStdString();
            EXPECT_TRUE(movie.toObject()["available"].toBool()) << kept;
            EXPECT_EQ(fs::file_size(kept), fs::file_size(*suiteDir / "clip.mov")) << kept;
        }
        EXPECT_EQ(cli({"check"}).exitCode, 0);
    }
}

TEST_F(LibraryCommandTest, AccessIsChangedWhereTheAppReadsIt) {
    struct Case {
        const char* argument;
        const char* printed;
        AuthorizationStatus status;
    };
    for (const auto& c : {Case{"deny", "denied", AuthorizationStatus::Denied},
                          Case{"allow", "authorized", AuthorizationStatus::Authorized},
                          Case{"reset", "not determined", AuthorizationStatus::NotDetermined}}) {
        const auto result = cli({"access", c.argument});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output, std::string(c.printed) + "\n");
        auto app = PhotoLibrary::open(folder());
        ASSERT_TRUE(app);
        EXPECT_EQ(app.value()->authorizationStatus(), c.status) << c.argument;
    }
    EXPECT_EQ(cli({"access", "maybe"}).exitCode, 2);
    EXPECT_NE(std::string(vf::photos::kHowToAllowPhotoAccess).find("videofilters-cli library access allow"),
              std::string::npos);
}

}  // namespace

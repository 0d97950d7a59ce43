// The hand-off between starts of the app: names with any byte arrive whole, relative names
// and endless messages are refused, and no socket outside a folder of the user's own, closed
// to others, is ever listened on or handed a movie.
#include "app/handoff_message.h"
#include "app/instance_channel.h"
#include "platform/tests/ui_helpers.h"
#include "testsupport/test_support.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <atomic>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vf::app {
namespace {

namespace fs = std::filesystem;
using platform::test::waitUntil;

// A uid that is not this process's (the tests run as root on the build machines).
constexpr uid_t kOtherUser = 65534;

// A scratch folder in the test's runtime folder: socket paths must stay short.
class ShortDir {
public:
    ShortDir() {
        std::string pattern = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() + "/chXXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ShortDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

fs::path privateFolder(const ShortDir& dir, const char* name) {
    const fs::path folder = dir / name;
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    return folder;
}

// The bytes of a literal, its NULs included.
template <size_t N>
QByteArray bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// Hands `movie` over from a thread of its own, as a second start would, and waits for it.
bool handOffFromAnotherStart(const QString& socket, const QString& movie) {
    std::atomic<int> handed{-1};
    std::thread start([&] { handed = InstanceChannel(socket).handOff(movie) ? 1 : 0; });
    waitUntil([&] { return handed >= 0; }, 15000);
    start.join();
    return handed == 1;
}

TEST(InstanceChannelTest, NamesWithAnyByteArriveWhole) {
    ShortDir dir;
    const QString socket = QString::fromStdString((privateFolder(dir, "run") / "app.socket").string());
    InstanceChannel running(socket);
    ASSERT_TRUE(running.isUsable());
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &InstanceChannel::movieHandedOver, [&](const QString& m) { received << m; });
    const QString folder = QString::fromStdString(dir.path().string());
    const QStringList names = {
        folder + "/two\nlines.mov",                  // was split: "lines.mov" opened relative to the app
        folder + "/holiday\n..\n..\nx.mov",          // and relative lines were resolved too
        folder + "/quote ' and, comma \"x\".mov",
        folder + "/ünïcödé ✓.mp4",
        QString(),                                   // only show the window
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const qsizetype before = received.size();
        ASSERT_TRUE(handOffFromAnotherStart(socket, name));
        ASSERT_TRUE(waitUntil([&] { return received.size() == before + 1; }));
        EXPECT_EQ(received.last(), name);
    }
}

TEST(InstanceChannelTest, RelativeNamesAndEndlessMessagesAreRefused) {
    ShortDir dir;
    const QString socket = QString::fromStdString((privateFolder(dir, "run") / "app.socket").string());
    InstanceChannel running(socket);
    ASSERT_TRUE(running.listen());
    QStringList received;
    QObject::connect(&running, &InstanceChannel::movieHandedOver, [&](const QString& m) { received << m; });

    QLocalSocket sender;
    sender.connectToServer(socket);
    ASSERT_TRUE(sender.waitForConnected(5000));
    // Relative names, one in the old line form: each refused, none opened.
    sender.write(bytes("../../../../etc/passwd\0movie.mov\nsecond.mov\0"));
    QByteArray answers;
    ASSERT_TRUE(waitUntil([&] {
        answers += sender.readAll();
        return answers.count('\n') == 2;
    }));
    EXPECT_EQ(answers, "refused\nrefused\n");
    // More than any path without its end: the connection is dropped.
    sender.write(QByteArray(kMaxHandOffPathBytes + 10, 'a'));
    EXPECT_TRUE(waitUntil([&] { return sender.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(received.isEmpty());
}

TEST(InstanceChannelTest, HandOffMessagesAreAbsolutePathsEndedByNul) {
    EXPECT_EQ(encodeHandOffMessage(QStringLiteral("/a/b\nc.mov")), bytes("/a/b\nc.mov\0"));
    EXPECT_EQ(encodeHandOffMessage(QString()), bytes("\0"));
    EXPECT_FALSE(encodeHandOffMessage(QStringLiteral("relative.mov")));
    EXPECT_FALSE(encodeHandOffMessage(u'/' + QString(kMaxHandOffPathBytes, u'x')));
    // Split anywhere, the messages come out the same.
    const QByteArray stream = bytes("/one.mov\0\0/two\nthree.mov\0");
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        HandOffParser parser;
        auto messages = parser.feed(stream.left(cut));
        for (auto& m : parser.feed(stream.mid(cut))) messages.push_back(m);
        ASSERT_EQ(messages.size(), 3u) << cut;
        EXPECT_EQ(messages[0].movie, "/one.mov");
        EXPECT_TRUE(messages[1].accepted && messages[1].movie.isEmpty());
        EXPECT_EQ(messages[2].movie, "/two\nthree.mov");
        EXPECT_FALSE(parser.failed());
    }
    // Bytes that are not a name in the system's encoding would name another file.
    HandOffParser parser;
    const auto odd = parser.feed(bytes("/bad\xff\xfe.mov\0"));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_FALSE(odd[0].accepted);
}

// Without XDG_RUNTIME_DIR the socket's folder is in the shared temporary folder, where another
// user could make it first: that user received every movie opened, and the start exited with
// no window.
TEST(InstanceChannelTest, AFolderThatIsNotTheUsersOwnClosedFolderIsNeverUsed) {
    ShortDir dir;
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
    };
    const Case cases[] = {
        {"theirs-closed", 0700, true},
        {"theirs-open", 0777, true},
        {"mine-open", 0777, false},
        {"mine-readable", 0755, false},
    };
    const bool root = ::getuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && !root) continue;  // only root can make a folder of another user's
        const fs::path folder = dir / c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const QString socket = QString::fromStdString((folder / "videofilters.socket").string());
        // Whoever made the folder listens there.
        QLocalServer other;
        ASSERT_TRUE(other.listen(socket));
        int connections = 0;
        QObject::connect(&other, &QLocalServer::newConnection, [&] { ++connections; });
        if (c.otherOwner) {
            ASSERT_EQ(::chown(socket.toLocal8Bit().constData(), kOtherUser, kOtherUser), 0);
            ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);

        InstanceChannel channel(socket);
        EXPECT_FALSE(channel.isUsable());
        EXPECT_FALSE(channel.listen());
        EXPECT_FALSE(channel.handOff(QStringLiteral("/home/someone/private.mov")));
        platform::test::settle(50);  // a connection made would be seen by now
        EXPECT_EQ(connections, 0) << "the movie went to someone else's socket";
    }
    if (root) {
        // The user's own closed folder, with a socket someone else made in it.
        const fs::path folder = privateFolder(dir, "own");
        const QString socket = QString::fromStdString((folder / "videofilters.socket").string());
        QLocalServer other;
        ASSERT_TRUE(other.listen(socket));
        ASSERT_EQ(::chown(socket.toLocal8Bit().constData(), kOtherUser, kOtherUser), 0);
        InstanceChannel channel(socket);
        EXPECT_FALSE(channel.handOff(QStringLiteral("/home/someone/private.mov")));
        EXPECT_FALSE(channel.listen());
        EXPECT_TRUE(fs::exists(folder / "videofilters.socket")) << "someone else's file is not removed";
    }

    // The default place without a runtime folder, made first by another user.
    if (root) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), temporary = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QByteArray::fromStdString(dir.path().string()));
        const fs::path taken = dir / ("videofilters-" + std::to_string(::getuid()));
        ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
        ASSERT_EQ(::chown(taken.c_str(), kOtherUser, kOtherUser), 0);
        InstanceChannel channel;
        EXPECT_FALSE(channel.isUsable());
        EXPECT_FALSE(channel.listen());
        EXPECT_FALSE(channel.handOff(QString()));
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", temporary);
    }
}

TEST(InstanceChannelTest, WithoutARuntimeFolderAPrivateOneIsMade) {
    ShortDir dir;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), temporary = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QByteArray::fromStdString(dir.path().string()));
    {
        InstanceChannel running;
        EXPECT_TRUE(running.isUsable());
        EXPECT_TRUE(running.listen());
        EXPECT_TRUE(InstanceChannel::isPrivateFolder(
            QString::fromStdString((dir / ("videofilters-" + std::to_string(::getuid()))).string())));
        QStringList received;
        QObject::connect(&running, &InstanceChannel::movieHandedOver, [&](const QString& m) { received << m; });
        EXPECT_TRUE(handOffFromAnotherStart(InstanceChannel::defaultSocketPath(), QStringLiteral("/x/y.mov")));
        EXPECT_TRUE(waitUntil([&] { return received == QStringList{QStringLiteral("/x/y.mov")}; }));
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TMPDIR", temporary);
}

}  // namespace
}  // namespace vf::app

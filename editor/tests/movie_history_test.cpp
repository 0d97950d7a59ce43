// The undo history keeps each current movie's file even after the working file is rewritten.
#include "editor/movie_history.h"
#include "testsupport/test_support.h"

#include <QFile>

#include <fstream>

#include <gtest/gtest.h>

namespace vf::editor {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::trunc) << text; }
std::string read(const QUrl& u) {
    QFile f(u.toLocalFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}
QUrl url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// A working file replaced the way renders replace it: a new file renamed over the old name.
void replace(const fs::path& p, const std::string& text) {
    write(fs::path(p.string() + ".new"), text);
    fs::rename(fs::path(p.string() + ".new"), p);
}

TEST(MovieHistory, UndoHandsBackEachEarlierStateAndRemovesItsFolder) {
    test::TempDir dir;
    const fs::path input = dir / "input.mov", crop = dir / "croppedvideo1.mp4", trim = dir / "tmpMov.mov";
    write(input, "input");
    QString folder = QString::fromStdString((dir / "history").string());
    {
        MovieHistory history(folder);
        history.record(url(input), url(input));
        EXPECT_FALSE(history.canUndo());
        write(crop, "crop 1");
        history.record(url(crop), url(crop));
        write(trim, "trim 1");
        history.record(url(trim), url(crop));  // a trim result: the effects start movie stays
        replace(crop, "crop 2");
        history.record(url(crop), url(crop));
        replace(crop, "crop 3");  // a render overwrote it in place of another
        fs::remove(trim);          // a working file went away

        ASSERT_TRUE(history.canUndo());
        auto s = history.undo();
        EXPECT_EQ(read(s.myurl), "trim 1");
        EXPECT_EQ(read(s.demoUrl), "crop 1");
        s = history.undo();
        EXPECT_EQ(read(s.myurl), "crop 1");
        EXPECT_EQ(s.demoUrl, s.myurl);
        s = history.undo();
        EXPECT_EQ(read(s.myurl), "input");
        EXPECT_FALSE(history.canUndo());
        EXPECT_EQ(read(url(input)), "input");  // the picked movie itself is untouched
    }
    EXPECT_FALSE(fs::exists(dir / "history"));
    EXPECT_TRUE(fs::exists(input));
}

}  // namespace
}  // namespace vf::editor

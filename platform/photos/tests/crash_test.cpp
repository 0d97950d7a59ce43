// Killed at any moment, the library loses nothing it reported done and keeps its catalogue
// and its movie folder in agreement: a child process changes the library in a loop and is
// killed with SIGKILL at random moments; after each kill the library is opened and checked.
// The child is forked from the test (no exec: loading the program's libraries anew would
// cost more than the changes it makes), with no library open in the test at that moment.
#include "platform/photos/tests/library_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace vf::photos::testing {
namespace {

namespace fs = std::filesystem;

// Decodes every picture of the movie's first video stream; the count, or -1 on any error.
int decodedPictures(const fs::path& movie) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, movie.c_str(), nullptr, nullptr) < 0) return -1;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(format, [](AVFormatContext* f) {
        avformat_close_input(&f);
    });
    if (avformat_find_stream_info(format, nullptr) < 0) return -1;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return -1;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(avcodec_alloc_context3(codec),
                                                                        [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return -1;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    int pictures = 0;
    auto drain = [&]() -> bool {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            ++pictures;
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream;
        const int rc = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (rc < 0 || !drain()) return -1;
    }
    if (avcodec_send_packet(decoder.get(), nullptr) < 0 || !drain()) return -1;
    return pictures;
}

// The child's whole life: opens the library, says "ready" on `progress`, then forever, in
// turn from `firstStep`: imports `movie`, saves it into the album "Crash", and deletes the oldest movie once
// there are more than four, saying "done" on `progress` after each. The journal gets "imported <id>" / "saved <id>" only after that
// change reported success, and "deleting <id>" before a deletion starts, so the test knows
// which movies must survive whatever moment the kill comes at.
[[noreturn]] void changeUntilKilled(const fs::path& folder, const fs::path& movie, const fs::path& journalFile,
                                    unsigned firstStep, int progress) {
    auto opened = PhotoLibrary::open(folder);
    const int journal = ::open(journalFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (!opened || journal < 0 || ::write(progress, "ready\n", 6) != 6) std::_Exit(2);
    auto note = [journal](const std::string& line) {
        const std::string text = line + "\n";
        if (::write(journal, text.data(), text.size()) != ssize_t(text.size())) std::_Exit(3);
    };
    PhotoLibrary& library = *opened.value();
    for (unsigned step = firstStep;; ++step) {
        switch (step % 3) {
        case 0: {
            auto imported = library.importMovie(movie);
            if (imported) note("imported " + imported.value().localIdentifier);
            break;
        }
        case 1: {
            std::promise<Result<SavedVideo>> done;
            library.saveVideo(movie, "Crash", [&done](Result<SavedVideo> saved) { done.set_value(std::move(saved)); });
            auto saved = done.get_future().get();
            if (saved) note("saved " + saved.value().assetIdentifier);
            break;
        }
        default: {
            const auto movies = library.fetchMovies();  // newest first
            if (movies.size() <= 4) break;
            const std::string oldest = movies.back().localIdentifier;
            note("deleting " + oldest);
            library.performChangesAndWait([&](ChangeRequests& c) { c.deleteAssets({oldest}); });
            break;
        }
        }
        if (::write(progress, "done\n", 5) != 5) std::_Exit(2);
    }
}

// The child, running until killed.
class Child {
public:
    Child(const fs::path& folder, const fs::path& movie, const fs::path& journal, unsigned firstStep) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out[0]);
            changeUntilKilled(folder, movie, journal, firstStep, out[1]);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        kill();
        if (out_ >= 0) ::close(out_);
    }

    // Waits for the child's next word ("ready": the library is open and the loop starts;
    // "done": one more change finished).
    bool waitFor(const std::string& word) {
        if (pid_ <= 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto end = said_.find('\n');
            if (end != std::string::npos) {
                const std::string line = said_.substr(0, end);
                said_.erase(0, end + 1);
                if (line == word) return true;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char buffer[64];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;  // the child died
            said_.append(buffer, size_t(n));
        }
    }

    // SIGKILL; true when it was still running (not dead of something else first).
    bool kill() {
        if (pid_ <= 0) return false;
        const bool running = ::waitpid(pid_, nullptr, WNOHANG) == 0;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return running && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string said_;
};

struct Journal {
    std::set<std::string> mustExist;  // reported done and never set to be deleted
    std::vector<std::string> fresh;   // reported done since the last read
    std::streamoff readUpTo = 0;

    void readNew(const fs::path& file) {
        std::ifstream in(file);
        in.seekg(readUpTo);
        std::string line;
        fresh.clear();
        while (std::getline(in, line)) {
            if (in.eof()) break;  // a line cut short by the kill: not reported
            readUpTo = in.tellg();
            std::istringstream words(line);
            std::string what, id;
            words >> what >> id;
            if (what == "imported" || what == "saved") {
                mustExist.insert(id);
                fresh.push_back(id);
            } else if (what == "deleting") {
                mustExist.erase(id);
            }
        }
    }
};

TEST(PhotoLibraryCrashTest, KilledAtRandomMomentsItLosesNothingReportedAndStaysConsistent) {
    constexpr int kTrials = 50;
    vf::test::TempDir dir;
    const fs::path folder = dir / "Library";
    const fs::path journalFile = dir / "journal";
    const fs::path& movie = landscapeClip();
    ASSERT_FALSE(movie.empty());
    const std::string movieBytes = readBytes(movie);
    const int moviePictures = decodedPictures(movie);
    ASSERT_GT(moviePictures, 0);
    {
        auto opened = PhotoLibrary::open(folder);
        ASSERT_TRUE(opened) << opened.error().description;
        opened.value()->setAuthorizationStatus(AuthorizationStatus::Authorized);
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Each kill comes after zero or one finished change, at a uniformly random moment of the
    // next one: the window follows how long a change takes (measured as the test runs), so
    // the kills spread over every step of a change however busy the machine is.
    std::uniform_int_distribution<int> changesBeforeKill(0, 1);
    std::uniform_real_distribution<double> intoTheChange(0.0, 1.2);
    double changeMs = 100;  // first guess; then the average of the changes seen
    int changesSeen = 0;
    SCOPED_TRACE("seed " + std::to_string(seed));

    Journal journal;
    int killedMidChange = 0;
    size_t reported = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        {
            Child child(folder, movie, journalFile, unsigned(trial));  // each kind of change in turn
            ASSERT_TRUE(child.waitFor("ready")) << "the child did not start";
            for (int n = changesBeforeKill(random); n > 0; --n) {
                const auto before = std::chrono::steady_clock::now();
                ASSERT_TRUE(child.waitFor("done")) << "the child stopped changing the library";
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
                changeMs = (changeMs * changesSeen + ms) / (changesSeen + 1);
                ++changesSeen;
            }
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(intoTheChange(random) * changeMs));
            ASSERT_TRUE(child.kill()) << "the child stopped before it was killed";
        }
        journal.readNew(journalFile);
        reported += journal.fresh.size();
        for (const auto& name : movieFolderEntries(folder))
            if (name[0] == '.') ++killedMidChange;

        auto opened = PhotoLibrary::open(folder);
        ASSERT_TRUE(opened) << opened.error().description;
        PhotoLibrary& library = *opened.value();
        const auto check = library.checkConsistency();
        ASSERT_TRUE(check) << check.error().description;
        for (const auto& row : check.value().rowsWithoutFiles) ADD_FAILURE() << "row without file: " << row.file;
        for (const auto& file : check.value().filesWithoutRows) ADD_FAILURE() << "file without row: " << file;
        for (const auto& file : check.value().setAside) ADD_FAILURE() << "set aside: " << file;
        for (const auto& name : movieFolderEntries(folder)) EXPECT_NE(name[0], '.') << "left behind: " << name;

        for (const auto& id : journal.mustExist) ASSERT_TRUE(library.fetchAsset(id)) << "reported done, then lost: " << id;
        for (const auto& id : journal.fresh) {
            if (!journal.mustExist.count(id)) continue;
            const auto file = library.fileURL(id);
            ASSERT_TRUE(file);
            EXPECT_EQ(readBytes(*file), movieBytes) << id;
            EXPECT_EQ(decodedPictures(*file), moviePictures) << id;
        }
        int crashAlbums = 0;
        for (const auto& album : library.fetchAlbums()) crashAlbums += album.title == "Crash";
        EXPECT_LE(crashAlbums, 1);
        if (::testing::Test::HasFatalFailure()) return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d kills in %.1f s (a change took %.0f ms): %zu changes reported done, %d kills caught a change "
                "half-way on disk\n",
                kTrials, seconds, changeMs, reported, killedMidChange);
    EXPECT_GT(reported, 0u);
}

}  // namespace
}  // namespace vf::photos::testing

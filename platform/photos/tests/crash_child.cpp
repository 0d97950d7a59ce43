// The crash test's child: changes the photo library in a loop until it is killed.
//
//   photos_crash_child LIBRARY_FOLDER MOVIE JOURNAL
//
// Opens the library, writes "ready" to standard output, then forever, in turn: imports MOVIE,
// saves MOVIE into the album "Crash", and deletes the oldest movie once there are more than
// four. The journal gets "imported <id>" / "saved <id>" only after that change has reported
// success, and "deleting <id>" before a deletion starts, so the parent knows which movies
// must survive whatever moment the kill comes at.
#include "platform/photos/photo_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>

namespace {

void note(int journal, const std::string& line) {
    const std::string text = line + "\n";
    if (::write(journal, text.data(), text.size()) != ssize_t(text.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIBRARY_FOLDER MOVIE JOURNAL\n", argv[0]);
        return 2;
    }
    const std::filesystem::path movie = argv[2];
    auto opened = vf::photos::PhotoLibrary::open(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().description.c_str());
        return 2;
    }
    vf::photos::PhotoLibrary& library = *opened.value();
    const int journal = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (journal < 0) return 2;
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6) return 2;

    for (unsigned step = 0;; ++step) {
        switch (step % 3) {
        case 0: {
            auto imported = library.importMovie(movie);
            if (imported) note(journal, "imported " + imported.value().localIdentifier);
            break;
        }
        case 1: {
            std::promise<vf::photos::Result<vf::photos::SavedVideo>> done;
            library.saveVideo(movie, "Crash",
                              [&done](vf::photos::Result<vf::photos::SavedVideo> saved) { done.set_value(std::move(saved)); });
            auto saved = done.get_future().get();
            if (saved) note(journal, "saved " + saved.value().assetIdentifier);
            break;
        }
        default: {
            const auto movies = library.fetchMovies();  // newest first
            if (movies.size() <= 4) break;
            const std::string oldest = movies.back().localIdentifier;
            note(journal, "deleting " + oldest);
            library.performChangesAndWait([&](vf::photos::ChangeRequests& c) { c.deleteAssets({oldest}); });
            break;
        }
        }
    }
}

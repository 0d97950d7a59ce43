#pragma once
// Tells open libraries on the same folder apart, within one process or across processes
// (the app and the command-line tool). Every open library holds a shared lock on the
// folder's ".lock" file; only a library that opens alone may tidy up after a crash, and it
// holds the lock exclusively until it has done so.
#include <filesystem>

namespace vf::photos {

class LibraryLock {
public:
    explicit LibraryLock(const std::filesystem::path& folder);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // True while the lock is held exclusively: no other library has the folder open.
    bool alone() const { return alone_; }
    // Lets other libraries open the folder (after tidying up).
    void share();

private:
    int fd_ = -1;
    bool alone_ = false;
};

}  // namespace vf::photos

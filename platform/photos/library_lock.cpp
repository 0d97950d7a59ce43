#include "platform/photos/library_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vf::photos {

LibraryLock::LibraryLock(const std::filesystem::path& folder) {
    fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;  // no lock file: never tidy, another library may be at work
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        alone_ = true;
    else
        ::flock(fd_, LOCK_SH);  // waits only while another library tidies up
}

LibraryLock::~LibraryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

void LibraryLock::share() {
    if (fd_ >= 0 && alone_) ::flock(fd_, LOCK_SH);
    alone_ = false;
}

}  // namespace vf::photos

#include "fuzz/fuzz_input_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vf::fuzz {

std::string writeInputFile(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("vf-fuzz-input", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        std::perror("fuzz input file");
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0) {
            std::perror("fuzz input file");
            std::abort();
        }
        done += size_t(n);
    }
    // Each reader opens the path afresh, so it reads from the start whatever this descriptor's offset.
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace vf::fuzz

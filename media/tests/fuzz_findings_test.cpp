// Movies found by fuzzing (media/tests/data/fuzz/): each is refused cleanly, within bounds.
#include "media/asset.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace vf::media {
namespace {

std::string fuzzInput(const char* name) {
    const char* source = std::getenv("VF_SOURCE_DIR");
    return std::string(source ? source : ".") + "/media/tests/data/fuzz/" + name;
}

// This process's resident memory now, in KiB.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak resident memory (KiB) of a child that opens `path` as an asset; -1 when it failed.
long peakKiBOfChildOpening(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        (void)Asset::open(path);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
    return usage.ru_maxrss;
}

// A 3 KB MP4 whose header claims tables of hundreds of millions of entries: the demuxer took
// about 600 MB and seconds before it gave up. Now the libraries' allocations are capped.
TEST(FuzzFindings, MovieClaimingHugeTablesIsRefusedWithinMemory) {
    const std::string path = fuzzInput("mp4_claims_huge_tables.mp4");
    // The child starts as a copy of this process, so its peak is measured against what this holds.
    const long peak = peakKiBOfChildOpening(path);
    ASSERT_GE(peak, 0) << "the child opening the movie did not exit normally";
    EXPECT_LT(peak, residentKiB() + 300L * 1024) << "opening peaked at " << peak / 1024 << " MiB";

    const auto asset = Asset::open(path);
    EXPECT_FALSE(asset->isReadable());
    EXPECT_EQ(asset->error().code, MediaErrorCode::CannotOpen);
    EXPECT_TRUE(asset->tracks().empty());
}

}  // namespace
}  // namespace vf::media

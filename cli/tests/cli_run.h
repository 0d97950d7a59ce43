#pragma once
// Running videofilters-cli from a test and looking at what it left: its output streams and the
// files of a folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace vf::cli::test {

namespace fs = std::filesystem;

inline vf::test::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), VF_CLI_PATH);
    return vf::test::runCommand(args);
}

// ffprobe's "-show_entries ENTRIES" of a file as CSV lines, one stream (or the format) a line.
inline std::string probe(const fs::path& file, const std::string& entries, const std::string& streams = "") {
    std::vector<std::string> cmd = {"ffprobe", "-v", "error"};
    if (!streams.empty()) cmd.insert(cmd.end(), {"-select_streams", streams});
    cmd.insert(cmd.end(), {"-show_entries", entries, "-of", "csv=p=0", file.string()});
    return vf::test::runCommand(cmd).output;
}

inline double probeDuration(const fs::path& file) { return std::atof(probe(file, "format=duration").c_str()); }

inline std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file and folder under `dir` (hidden ones too), relative to it.
inline std::set<std::string> entriesUnder(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        names.insert(fs::relative(it->path(), dir).string());
    }
    return names;
}

}  // namespace vf::cli::test

#include <cstdio>

#include "cli/commands.h"

namespace vf::cli {

int runExport(const Args&) {
    std::fprintf(stderr, "videofilters-cli: this command is not built yet\n");
    return 2;
}

}  // namespace vf::cli

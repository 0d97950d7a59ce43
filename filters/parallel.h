#pragma once
// A tiny parallel-for: splits [0, count) into contiguous bands, one per core, and runs them at
// once (the calling thread takes the last band). Frames are sliced into row bands this way so
// every filter uses both cores without threading each kernel by hand.
#include <functional>

namespace vf::filters {

// Runs body(begin, end) over bands of at least minPerBand items. Returns when all are done.
void parallelFor(int count, const std::function<void(int begin, int end)>& body, int minPerBand = 8);

// How many bands parallelFor uses at most (the number of cores).
int parallelBandCount();

}  // namespace vf::filters

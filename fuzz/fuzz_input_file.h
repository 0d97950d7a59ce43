#pragma once
// The fuzz input as a file: the readers under test take a path, as the app gives them one.
// One memory-backed file per process (no disk traffic), rewritten for every input.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vf::fuzz {

// The path of a file now holding exactly `data` (valid until the next call).
std::string writeInputFile(const uint8_t* data, size_t size);

}  // namespace vf::fuzz

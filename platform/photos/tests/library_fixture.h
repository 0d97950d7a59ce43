#pragma once
// Shared pieces of the photo library tests: generated clips (made once per run) and a library
// in a scratch folder.
#include "platform/photos/photo_library.h"
#include "testsupport/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vf::photos::testing {

// A 0.5 s landscape clip (160x120) and a portrait one (stored 160x120, shown turned 90°).
const std::filesystem::path& landscapeClip();
const std::filesystem::path& portraitClip();

// Names of the files in the library's movie folder, hidden temporaries included.
std::vector<std::string> movieFolderEntries(const std::filesystem::path& libraryFolder);

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Reopens the library in the same folder (closing the current one first).
    void reopen(PhotoLibrary::Options options = {});

    vf::test::TempDir dir;
    std::filesystem::path folder;  // the library folder, inside dir
    std::unique_ptr<PhotoLibrary> library;
};

}  // namespace vf::photos::testing

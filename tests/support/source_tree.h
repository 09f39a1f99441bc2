// The source tree, where the tests read the example data files and the stored pictures, and the
// bytes of a file.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// The source tree's top folder, absolute, found once at start-up (the build names it): the
// tests may change the current directory, and under Wine a Linux path names a folder of the
// current drive only.
const std::filesystem::path& SourceTree();

// The examples folder of the source tree (examples/<program>/<file>).
std::filesystem::path ExamplesFolder();

// The whole file as bytes; throws std::runtime_error naming the file when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

}  // namespace testing_support

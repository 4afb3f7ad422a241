#pragma once
// A file's bytes written and read whole, and the names in a folder, as the tests lay and look
// at what a save left.
#include <filesystem>
#include <string>
#include <vector>

namespace NBRTest {

void WriteAll(const std::filesystem::path& file, const std::string& bytes);
// Empty where the file cannot be read.
std::string ReadAll(const std::filesystem::path& file);
// The names right under the folder, sorted, so that two listings compare.
std::vector<std::string> Names(const std::filesystem::path& folder);

}  // namespace NBRTest

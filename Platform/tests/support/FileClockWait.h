#pragma once
// The kernel's file clock ticks in steps of a few milliseconds: two changes within one tick
// get the same change time.
#include <cstdint>
#include <filesystem>

namespace NBRTest {

// The file's change time in nanoseconds; 0 where it cannot be looked at.
std::int64_t ChangedNs(const std::filesystem::path& file);

// Returns once the file clock has passed the file's change time: a change from now on gets
// another one, as it would seconds later.
void UntilTheFileClockPasses(const std::filesystem::path& file);

}  // namespace NBRTest

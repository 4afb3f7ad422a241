#pragma once
// What only tests set in the Platform library: the hooks at each step of a save and at a load's
// end, hard links taken as refused, flushes skipped, the machine a save runs on, and the clock
// and file times file stamps are judged by.
// Defined in the library; declared only here, so that no program's code can set them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "SaveSteps.h"

namespace Platform {

// Called right before each step with the file the step is about; an empty one takes it away.
using SaveStepHook = std::function<void(SaveStep step, const std::filesystem::path& file)>;
void SetSaveStepHook(SaveStepHook hook);

// Has every save take hard links as refused, as FAT and some shares refuse them.
void SetLinksRefused(bool refused);
// Has every save take a rename that never replaces as refused, as some shares do.
void SetNoReplaceRenamesRefused(bool refused);
// Has every save take files without a name (O_TMPFILE) as refused: its temporaries are made
// under their names.
void SetUnnamedFilesRefused(bool refused);
// Has this process taken as the machine `machine` (its id and its name) where a set's save
// records which machine it ran on; empty: the machine it runs on.
void SetMachineForTesting(std::string machine);
// For tests that stop saves by the hundred: no flush waits for the disk (the hook still sees
// each flush). A kill, unlike a power cut, loses nothing that was not flushed.
void SetFlushesSkipped(bool skipped);

// Called with the file at the end of each load of a known file (Platform::KnownFile), after its
// read and before it is judged: where a test saves the file as another program would. An empty
// one takes it away.
void SetLoadEndHookForTesting(std::function<void(const std::filesystem::path& file)> hook);

// The wall clock that judges how soon after its last change a stamp was taken, in
// nanoseconds since the epoch; an empty function puts the system's back.
void SetFileClockForTesting(std::function<std::int64_t()> nowNs);
// File times as a file system with coarse times keeps them (FAT's steps of two seconds): each
// time read, in nanoseconds since the epoch, gives the time kept; an empty function keeps them
// as read.
void SetFileTimesForTesting(std::function<std::int64_t(std::int64_t ns)> kept);

}  // namespace Platform

#pragma once
// The steps of every save of a user's file, named where each is about to happen, so that a
// test can stop a save at any one of them as a kill would (a child process that ends there)
// and look at what the kill left on disk and what the next start makes of it.
#include <filesystem>
#include <functional>

namespace Platform {

enum class SaveStep {
  Create,       // a new temporary given its name
  Write,        // bytes written into a temporary or a record
  Flush,        // a file's bytes flushed to disk
  FlushFolder,  // a folder's names flushed to disk
  Link,         // a second name made for a file about to be replaced
  Rename,       // a file put in place under its name
  Remove,       // a name taken away
  Copy,         // a copy beside a file (kept aside, this session's version)
  Notice,       // a notice kept for the next start
};

const char* NameOf(SaveStep step);

// Called right before each step with the file the step is about; none by default. Only tests
// set one.
using SaveStepHook = std::function<void(SaveStep step, const std::filesystem::path& file)>;
void SetSaveStepHook(SaveStepHook hook);
void AtSaveStep(SaveStep step, const std::filesystem::path& file) noexcept;

// Tests only. Has every save take hard links as refused, as FAT and some shares refuse them.
void SetLinksRefused(bool refused);
bool LinksRefused() noexcept;
// Tests only. Has every save take a rename that never replaces as refused, as some shares do.
void SetNoReplaceRenamesRefused(bool refused);
bool NoReplaceRenamesRefused() noexcept;
// Tests only. Has every save take files without a name (O_TMPFILE) as refused, as some file
// systems do: its temporaries are made under their names.
void SetUnnamedFilesRefused(bool refused);
bool UnnamedFilesRefused() noexcept;
// Tests only, for those that stop saves by the hundred: no flush waits for the disk (the hook
// still sees each flush). A kill, unlike a power cut, loses nothing that was not flushed.
void SetFlushesSkipped(bool skipped);
bool FlushesSkipped() noexcept;

}  // namespace Platform

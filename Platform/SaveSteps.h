#pragma once
// The steps of every save of a user's file, named where each is about to happen, so that a
// test can stop a save at any one of them as a kill would and look at what the kill left on
// disk and what the next start makes of it. Only tests set what is asked here (TestSeams.h of
// the test support).
#include <filesystem>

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

// Called right before each step with the file the step is about; does nothing unless a test
// set a hook.
void AtSaveStep(SaveStep step, const std::filesystem::path& file) noexcept;

// Whether every save takes hard links as refused, as FAT and some shares refuse them.
bool LinksRefused() noexcept;
// Whether every save takes a rename that never replaces as refused, as some shares do.
bool NoReplaceRenamesRefused() noexcept;
// Whether every save takes files without a name (O_TMPFILE) as refused, as some file systems
// do: its temporaries are made under their names.
bool UnnamedFilesRefused() noexcept;
// Whether no flush waits for the disk (the hook still sees each flush).
bool FlushesSkipped() noexcept;

}  // namespace Platform

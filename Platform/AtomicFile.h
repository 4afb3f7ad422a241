#pragma once
// Every file the system writes goes to a temporary file beside it first and is renamed into
// place, so a crash or a full disk never leaves a half-written file where a good one was.
// A name that is a symbolic link (a chain of them too) stays one: the file it leads to is
// replaced, its temporary made beside it. A name must lead to a regular file or to nothing:
// a link that leads nowhere, a device, a pipe or a folder is an error and left as it is, as
// is a link in a shared sticky folder (/tmp) that neither this user nor the folder's owner made.
// Temporaries are named ".nbr-save.<file>.XXXXXX", carry a mark (an extended attribute) and
// stay locked while their save runs; those a killed save left behind, marked and held by
// nobody, are removed by the next save of the same file, and nothing else is.
#include <filesystem>
#include <functional>
#include <string_view>

namespace Platform {

// Asked with the complete temporary file right before it replaces the file; false leaves the
// file as it is and removes the temporary. A file another program also writes is checked
// here, as late as it can be.
using ReplaceCheck = std::function<bool(const std::filesystem::path& temporary)>;

// Writes `content` to `path` atomically; `ownerOnly` gives the file mode 0600 (files that
// hold passwords). Raises error 75 with the reason on failure, leaving the old file whole.
// False when `mayReplace` said no.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content, bool ownerOnly = false,
                         const ReplaceCheck& mayReplace = {});

}  // namespace Platform

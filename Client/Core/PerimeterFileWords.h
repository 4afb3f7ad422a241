#pragma once
// What the user is told before the perimeter file is written after a load that did not read it
// whole: the perimeter list and a perimeter made on the map say it in the same words.
#include <filesystem>
#include <optional>
#include <string>

namespace NBRClient {

// `keptAside`: the copy of the file as it was (NBRSAP::SAPManager::KeptAside); none when no
// copy could be made and the file is not written in this session.
inline std::string PerimetersNotLoaded(const std::optional<std::filesystem::path>& keptAside) {
  return "Some perimeters of the perimeter file could not be read and are not in use. " +
         (keptAside ? "They are kept in the copy of the file as it was, " + keptAside->string() +
                          "; saving the perimeters writes the file without them."
                    : std::string("No copy of the file could be made, so it is left as it was and not written in this "
                                  "session."));
}

}  // namespace NBRClient

#pragma once
// What the user is told before the perimeter file is written after a load that did not read it
// whole: the perimeter list and a perimeter made on the map say it in the same words.
#include <filesystem>
#include <optional>
#include <string>

namespace NBRClient {

// `keptAside`: the copy of the file as it was (NBRSAP::SAPManager::KeptAside); none when no
// copy could be made and the file is not written in this session. `missing`: how the user
// misses the perimeters ("are not listed here"); `writing`: what writes the file without them
// ("OK and Apply write").
inline std::string PerimetersNotLoaded(const std::optional<std::filesystem::path>& keptAside, const std::string& missing,
                                       const std::string& writing) {
  return "Some perimeters of the perimeter file could not be read and " + missing + ". " +
         (keptAside ? "They are kept in the copy of the file as it was, " + keptAside->string() + "; " + writing +
                          " the file without them."
                    : std::string("No copy of the file could be made, so it is left as it was and not written in this "
                                  "session."));
}

}  // namespace NBRClient

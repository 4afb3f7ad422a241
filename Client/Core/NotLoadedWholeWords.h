#pragma once
// What the user is told before a file is written after a load that did not read it whole: the
// perimeter file (the perimeter list and a perimeter made on the map) and the custom-layers file
// (the custom layers list) say it in the same words.
#include <filesystem>
#include <optional>
#include <string>

namespace NBRClient {

// `items`: what the file holds ("perimeters"); `file`: the file as the user knows it ("the
// perimeter file"). `keptAside`: the copy of the file as it was (the owner's KeptAside); none
// when no copy could be made and the file is not written in this session. `missing`: how the
// user misses the items ("are not listed here"); `writing`: what writes the file without them
// ("OK and Apply write").
inline std::string NotLoadedWhole(const std::string& items, const std::string& file,
                                  const std::optional<std::filesystem::path>& keptAside, const std::string& missing,
                                  const std::string& writing) {
  return "Some " + items + " of " + file + " could not be read and " + missing + ". " +
         (keptAside ? "They are kept in the copy of the file as it was, " + keptAside->string() + "; " + writing +
                          " the file without them."
                    : std::string("No copy of the file could be made, so it is left as it was and not written in this "
                                  "session."));
}

inline std::string PerimetersNotLoaded(const std::optional<std::filesystem::path>& keptAside, const std::string& missing,
                                       const std::string& writing) {
  return NotLoadedWhole("perimeters", "the perimeter file", keptAside, missing, writing);
}

inline std::string CustomLayersNotLoaded(const std::optional<std::filesystem::path>& keptAside,
                                         const std::string& missing, const std::string& writing) {
  return NotLoadedWhole("layers", "the custom layers file", keptAside, missing, writing);
}

}  // namespace NBRClient

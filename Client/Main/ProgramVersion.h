#pragma once
// The client program's own version, as the banner, the captions and the update check show it.
#include <string>

namespace NBRClient::ProgramVersion {

inline constexpr int Major = NBR_VERSION_MAJOR;
inline constexpr int Minor = NBR_VERSION_MINOR;
inline constexpr int Revision = NBR_VERSION_PATCH;

inline std::string MajorMinor() { return std::to_string(Major) + "." + std::to_string(Minor); }
inline std::string Full() { return MajorMinor() + "." + std::to_string(Revision); }

// True when the version offered ("major.minor", as the version file gives it) is newer than
// ours. Major and minor compare as whole numbers, so 2.10 is above 2.7. Error 13 for text
// that is not such a version.
bool IsNewer(const std::string& offered);

}  // namespace NBRClient::ProgramVersion

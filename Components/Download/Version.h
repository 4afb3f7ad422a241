#pragma once
// The library's version, as the queue and the controller report it.
namespace NBRDownload {
inline constexpr char kVersion[] = "2.6.5";
}  // namespace NBRDownload

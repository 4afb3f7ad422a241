#pragma once
// The file of the program folder that a running engine holds locked (flock, exclusive) for as
// long as it lives, with its process id written in it. A second engine refuses the folder,
// and a client leaves Temp, where that engine keeps its downloads in progress, as it is.
namespace NBRDownload {

inline constexpr char kEngineLockFileName[] = "NBRDLE.lock";

}  // namespace NBRDownload

#pragma once
namespace NBRClient {

// The application name the client's settings are stored under in the per-user store.
inline constexpr char kApp[] = "Nimbrel 2.5";
// The program's name as its windows show it.
inline constexpr char kProgramName[] = "Nimbrel";

}  // namespace NBRClient

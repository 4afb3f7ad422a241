#pragma once
// The application name the client's settings are stored under in the per-user store.
namespace NBRClient {

inline constexpr char kApp[] = "Nimbrel 2.5";

}  // namespace NBRClient

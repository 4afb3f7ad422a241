#pragma once
#include <cstddef>
#include <cstdint>

namespace NBRClient::Fuzz {
// Reads the bytes as a custom-layers file (saving what loaded and reading it back) and as a
// region filter file (every node found again by its code, a filter built from all of them).
// Aborts on anything but a clean load or a reported error.
void LayerAndFilterInput(const std::uint8_t* data, std::size_t size);
}  // namespace NBRClient::Fuzz

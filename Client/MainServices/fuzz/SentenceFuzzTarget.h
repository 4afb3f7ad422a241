#pragma once
#include <cstddef>
#include <cstdint>

namespace NBRClient::Fuzz {
// Frames the bytes into sentences, decodes each and checks what a decoded fix may hold.
void SentenceInput(const std::uint8_t* data, std::size_t size);
}  // namespace NBRClient::Fuzz

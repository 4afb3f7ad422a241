#pragma once
// Window layouts are given in twips, as the forms were drawn: 15 to a pixel.
namespace NBRClient {

inline constexpr int kTwipsPerPixel = 15;

// Whole pixels of a length in twips, rounded down.
inline constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

}  // namespace NBRClient

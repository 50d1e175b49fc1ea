// Twips (1/1440 inch) to device pixels at a given resolution: 15 twips make one pixel at 96 dpi.
// Plain arithmetic, shared by both window shells.
#pragma once

namespace platform {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kDefaultDpi = 96;

// Rounded to the nearest pixel, halves up.
constexpr int twipsToPixelsAt(int twips, int dpi) {
  return (twips * dpi + kTwipsPerInch / 2) / kTwipsPerInch;
}

}  // namespace platform

#pragma once

namespace tavo {

// The window was laid out in twips at 96 dots per inch: 15 twips to the
// pixel, rounded to the nearest pixel (3112 twips give 207 pixels).
constexpr int Pixels(int twips) {
  return (twips * 2 + (twips >= 0 ? 15 : -15)) / 30;
}

}  // namespace tavo

// SPDX-License-Identifier: MIT
// The synthetic frames' own random numbers: a fixed mixing function, so the
// frames do not depend on the standard library's engines or distributions
// and a seed gives the same bytes everywhere.
#pragma once

#include <cmath>
#include <cstdint>

namespace tarnel_app::synth {

inline constexpr double kTwoPi = 6.283185307179586;

// splitmix64's finaliser.
inline uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

inline uint64_t Hash(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  return Mix(Mix(Mix(Mix(seed) ^ a) ^ b) ^ c);
}

// A uniform value in [0, 1) for a seed and a few integers.
inline double Uniform(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  return static_cast<double>(Hash(seed, a, b, c) >> 11) * (1.0 / 9007199254740992.0);
}

// A standard normal deviate (Box-Muller) for a seed and an integer.
inline double Normal(uint64_t seed, uint64_t a) {
  const double u = 1.0 - Uniform(seed, a, 1);  // in (0, 1]
  const double v = Uniform(seed, a, 2);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * v);
}

}  // namespace tarnel_app::synth

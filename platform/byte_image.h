#pragma once
// Reading and writing a number at an unaligned place in a record image. Record images hold
// numbers in the machine's own (little-endian) order without gaps, so a plain copy is the
// conversion.
#include <cstdint>
#include <cstring>

namespace razazo {

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace razazo

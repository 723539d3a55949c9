#pragma once
// The version of our runtime layer. The program checks it first thing at start-up and ends at
// once, touching no file, when the layer it was built for is not the one it runs on.
namespace razazo {

struct RuntimeVersion {
  int major;
  int minor;
  int patch;
};

inline constexpr RuntimeVersion kRuntimeVersion{261, 2, 0};

// True when the layer is the `major`.`minor` line that is asked for, at `patch` or later.
constexpr bool CheckRuntimeVersion(int major, int minor, int patch,
                                   RuntimeVersion have = kRuntimeVersion) {
  return have.major == major && have.minor == minor && have.patch >= patch;
}

}  // namespace razazo

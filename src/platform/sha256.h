// SHA-256 digests of data that arrives piece by piece (a download checked
// against its published checksum).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pelmora::platform {

// One digest in the making: update() with every piece in order, then
// hex_digest() once. From the system's cryptographic library (libcrypto's
// EVP interface on POSIX, CNG on Windows). Every member throws
// pelmora::Error when that library cannot be had or fails. Not thread-safe;
// one object per digest.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view data);
  // The digest as 64 lower-case hexadecimal digits. Call it once, last.
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelmora::platform

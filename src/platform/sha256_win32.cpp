/*
 * Computes a SHA-256 digest in pieces with Windows CNG. The constructor opens the provider and
 * creates the hash, update() feeds it and hex_digest() finishes it; both handles live in State
 * until the object goes.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <array>

#include "platform/error.h"
#include "platform/sha256.h"

namespace pelmora::platform {

namespace {
bool ok(NTSTATUS status) { return status >= 0; }
}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The hash goes before the provider it was made from; a null handle marks a step that did not
  // succeed.
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // If the second call fails, state_ is already built, so its destructor closes the provider.
  if (!ok(BCryptOpenAlgorithmProvider(&state_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !ok(BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0)))
    throw Error("SHA-256 failed");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  // BCryptHashData takes at most 4 GiB per call.
  while (!data.empty()) {
    // At most 1 GiB a turn, which fits a ULONG; an empty piece makes no call.
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30));
    if (!ok(BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0)))
      throw Error("SHA-256 failed");
    data.remove_prefix(chunk);
  }
}

std::string Sha256::hex_digest() {
  std::array<unsigned char, 32> digest{};
  if (!ok(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
    throw Error("SHA-256 failed");
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    hex += DIGITS[b >> 4];
    hex += DIGITS[b & 0xF];
  }
  return hex;
}

}  // namespace pelmora::platform

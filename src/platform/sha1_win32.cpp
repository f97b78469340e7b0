/*
 * Computes SHA-1 with Windows CNG: opens the algorithm, creates a hash, feeds the data and
 * finishes into the 20-byte digest, throwing Error if a step fails.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>

#include "platform/error.h"
#include "platform/sha1.h"

namespace pelmora::platform {
namespace {

struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~Algorithm() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
};
struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~Hash() {
    if (handle) BCryptDestroyHash(handle);
  }
};

// NTSTATUS is signed: errors and warnings are negative, success and informational codes are not.
bool ok(NTSTATUS status) { return status >= 0; }

}  // namespace

Sha1Digest sha1(std::string_view data) {
  Sha1Digest digest{};
  Algorithm alg;
  // Declared after alg, so the hash is destroyed before its provider is closed, also when a throw
  // leaves early.
  Hash hash;
  if (!ok(BCryptOpenAlgorithmProvider(&alg.handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0)) ||
      !ok(BCryptCreateHash(alg.handle, &hash.handle, nullptr, 0, nullptr, 0, 0)))
    throw Error("SHA-1 failed");
  // BCryptHashData takes at most 4 GiB per call.
  while (!data.empty()) {
    // Pieces of 1 GiB: 2.5 GiB takes three calls, and empty data none.
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30));
    if (!ok(BCryptHashData(hash.handle, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0)))
      throw Error("SHA-1 failed");
    data.remove_prefix(chunk);
  }
  if (!ok(BCryptFinishHash(hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0)))
    throw Error("SHA-1 failed");
  return digest;
}

}  // namespace pelmora::platform

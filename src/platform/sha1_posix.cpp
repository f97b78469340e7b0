#include <openssl/evp.h>

#include "platform/error.h"
#include "platform/sha1.h"
#include "platform/shared_library_posix.h"

namespace pelmora::platform {

namespace {

// libcrypto is loaded by the first digest, when a download starts, instead
// of by the program's start: mapping and relocating it costs more CPU than
// the whole theme's images take to paint.
struct Crypto {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha1) sha1 = nullptr;
};

const Crypto* crypto() {
  static const Crypto* const loaded = []() -> const Crypto* {
    void* library = load_for_process("libcrypto.so.3");
    if (!library) return nullptr;
    static Crypto crypto;
    const bool found =
        resolve(library, "EVP_Digest", crypto.digest) && resolve(library, "EVP_sha1", crypto.sha1);
    return found ? &crypto : nullptr;
  }();
  return loaded;
}

}  // namespace

Sha1Digest sha1(std::string_view data) {
  const Crypto* api = crypto();
  if (!api) throw Error("SHA-1 failed: libcrypto.so.3 cannot be loaded");
  Sha1Digest digest{};
  unsigned int size = 0;
  if (api->digest(data.data(), data.size(), digest.data(), &size, api->sha1(), nullptr) != 1 ||
      size != digest.size())
    throw Error("SHA-1 failed");
  return digest;
}

}  // namespace pelmora::platform

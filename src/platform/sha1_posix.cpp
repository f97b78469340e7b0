#include <dlfcn.h>
#include <openssl/evp.h>

#include "platform/error.h"
#include "platform/sha1.h"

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
    // The library stays loaded for the life of the process.
    void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Crypto crypto;
    crypto.digest = reinterpret_cast<decltype(&EVP_Digest)>(dlsym(library, "EVP_Digest"));
    crypto.sha1 = reinterpret_cast<decltype(&EVP_sha1)>(dlsym(library, "EVP_sha1"));
    return crypto.digest && crypto.sha1 ? &crypto : nullptr;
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

/*
 * Computes a SHA-256 digest in pieces through libcrypto functions looked up at run time. The
 * constructor gets a context and starts the digest, update() feeds it, and hex_digest() finishes
 * it and writes the bytes as digits; the destructor frees the context. A digest call that does not
 * return 1 becomes an Error.
 */
#include <openssl/evp.h>

#include "platform/error.h"
#include "platform/sha256.h"
#include "platform/shared_library_posix.h"

namespace pelmora::platform {

namespace {

// Loaded on first use, as for SHA-1 (sha1_posix.cpp).
struct Crypto {
  decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
  decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) final = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
};

// The static runs the lookup once, even with several threads arriving together, and keeps a
// failure too: after one failed load every later call throws without trying again.
const Crypto& crypto() {
  static const Crypto* const loaded = []() -> const Crypto* {
    void* library = load_for_process("libcrypto.so.3");
    if (!library) return nullptr;
    static Crypto c;
    const bool found =
        resolve(library, "EVP_MD_CTX_new", c.ctx_new) && resolve(library, "EVP_MD_CTX_free", c.ctx_free) &&
        resolve(library, "EVP_DigestInit_ex", c.init) && resolve(library, "EVP_DigestUpdate", c.update) &&
        resolve(library, "EVP_DigestFinal_ex", c.final) && resolve(library, "EVP_sha256", c.sha256);
    return found ? &c : nullptr;
  }();
  if (!loaded) throw Error("SHA-256 failed: libcrypto.so.3 cannot be loaded");
  return *loaded;
}

}  // namespace

struct Sha256::State {
  // Comes before ctx: when crypto() throws, no context exists yet that would need freeing.
  const Crypto& api = crypto();
  EVP_MD_CTX* ctx = nullptr;
  ~State() {
    if (ctx) api.ctx_free(ctx);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = state_->api.ctx_new();
  // A throw here still frees the context, because state_ is already built and its destructor runs.
  if (!state_->ctx || state_->api.init(state_->ctx, state_->api.sha256(), nullptr) != 1)
    throw Error("SHA-256 failed");
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  if (state_->api.update(state_->ctx, data.data(), data.size()) != 1) throw Error("SHA-256 failed");
}

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (state_->api.final(state_->ctx, digest, &size) != 1 || size != 32) throw Error("SHA-256 failed");
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += DIGITS[digest[i] >> 4];
    hex += DIGITS[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace pelmora::platform

#include <openssl/evp.h>

#include "platform/error.h"
#include "platform/sha1.h"

namespace pelmora::platform {

Sha1Digest sha1(std::string_view data) {
  Sha1Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1 ||
      size != digest.size())
    throw Error("SHA-1 failed");
  return digest;
}

}  // namespace pelmora::platform

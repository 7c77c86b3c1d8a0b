// SHA-256 through OpenSSL's libcrypto, loaded when the log first needs a
// digest: a run without a log does not pay for loading it at start.
#include <dlfcn.h>
#include <openssl/evp.h>

#include "platform/bound_once.h"
#include "platform/sha256.h"

namespace {

using DigestFunction = int (*)(const void* data, size_t size, unsigned char* digest, unsigned int* length,
                               const EVP_MD* type, ENGINE* engine);
using Sha256TypeFunction = const EVP_MD* (*)();

struct CryptoEntries {
  DigestFunction Digest;
  Sha256TypeFunction Sha256Type;
};

CryptoEntries BindLibcrypto() {
  void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return {nullptr, nullptr};
  }
  return {reinterpret_cast<DigestFunction>(dlsym(library, "EVP_Digest")),
          reinterpret_cast<Sha256TypeFunction>(dlsym(library, "EVP_sha256"))};
}

// Bound on the first digest (the log's record of the image).
BoundOnce<CryptoEntries, BindLibcrypto> Crypto;

} // namespace

bool Sha256(const uint8_t* data, size_t size, uint8_t (&digest)[Sha256Size]) {
  const CryptoEntries& crypto = Crypto.Get();
  if (crypto.Digest == nullptr || crypto.Sha256Type == nullptr) {
    return false;
  }
  unsigned int length = 0;
  return crypto.Digest(data, size, digest, &length, crypto.Sha256Type(), nullptr) == 1 && length == Sha256Size;
}

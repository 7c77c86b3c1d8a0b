#include <openssl/evp.h>

#include "platform/sha256.h"

bool Sha256(const uint8_t* data, size_t size, uint8_t (&digest)[Sha256Size]) {
  unsigned int length = 0;
  return EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) == 1 && length == Sha256Size;
}

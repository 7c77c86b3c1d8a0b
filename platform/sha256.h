// SHA-256, for the diagnostic log's record of the image sent: through the
// system's own cryptography on Windows (bcrypt.dll, loaded from the system
// directory when first needed), through OpenSSL's libcrypto (loaded when
// first needed too) in the POSIX build.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t Sha256Size = 32;

// The digest of size bytes; false when the system cannot compute it.
bool Sha256(const uint8_t* data, size_t size, uint8_t (&digest)[Sha256Size]);

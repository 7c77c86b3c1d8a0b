// SHA-256 through the system's Cryptography API: Next Generation (bcrypt.dll,
// Windows Vista and later), loaded from the system directory when first
// needed, so that a run without a log imports nothing more than before.
#include "platform/win32_api.h"

#include "platform/bound_once.h"
#include "platform/sha256.h"

namespace {

using Handle = void*;
using Status = LONG; // NTSTATUS: 0 or more is success
using OpenAlgorithmProviderFunction = Status(WINAPI*)(Handle* algorithm, const wchar_t* id,
                                                      const wchar_t* implementation, ULONG flags);
using GetPropertyFunction = Status(WINAPI*)(Handle object, const wchar_t* property, UCHAR* output, ULONG size,
                                            ULONG* result, ULONG flags);
using CreateHashFunction = Status(WINAPI*)(Handle algorithm, Handle* hash, UCHAR* object, ULONG objectSize,
                                           UCHAR* secret, ULONG secretSize, ULONG flags);
using HashDataFunction = Status(WINAPI*)(Handle hash, UCHAR* input, ULONG size, ULONG flags);
using FinishHashFunction = Status(WINAPI*)(Handle hash, UCHAR* output, ULONG size, ULONG flags);
using DestroyHashFunction = Status(WINAPI*)(Handle hash);
using CloseAlgorithmProviderFunction = Status(WINAPI*)(Handle algorithm, ULONG flags);

struct BcryptEntries {
  OpenAlgorithmProviderFunction OpenAlgorithmProvider;
  GetPropertyFunction GetProperty;
  CreateHashFunction CreateHash;
  HashDataFunction HashData;
  FinishHashFunction FinishHash;
  DestroyHashFunction DestroyHash;
  CloseAlgorithmProviderFunction CloseAlgorithmProvider;

  // Sha256 tests this once before its first call and then uses every entry without a further test,
  // so an entry added to the table has to be tested here as well.
  bool Complete() const {
    return OpenAlgorithmProvider != nullptr && GetProperty != nullptr && CreateHash != nullptr && HashData != nullptr &&
           FinishHash != nullptr && DestroyHash != nullptr && CloseAlgorithmProvider != nullptr;
  }
};

// The initialisers follow the order of the members. HashData and FinishHash have the same
// prototype, so the compiler would not notice if those two were swapped.
BcryptEntries BindBcrypt() {
  // The library is never freed: the pointers kept in the table lead into it.
  const HMODULE library = LoadSystemLibrary("bcrypt.dll");
  return {GetProcAddressAs<OpenAlgorithmProviderFunction>(library, "BCryptOpenAlgorithmProvider"),
          GetProcAddressAs<GetPropertyFunction>(library, "BCryptGetProperty"),
          GetProcAddressAs<CreateHashFunction>(library, "BCryptCreateHash"),
          GetProcAddressAs<HashDataFunction>(library, "BCryptHashData"),
          GetProcAddressAs<FinishHashFunction>(library, "BCryptFinishHash"),
          GetProcAddressAs<DestroyHashFunction>(library, "BCryptDestroyHash"),
          GetProcAddressAs<CloseAlgorithmProviderFunction>(library, "BCryptCloseAlgorithmProvider")};
}

// Bound on the first digest (the log's record of the image).
BoundOnce<BcryptEntries, BindBcrypt> Bcrypt;

bool Succeeded(Status status) {
  return status >= 0;
}

// The hash object's own memory, which Windows Vista wants from the caller: a
// few hundred bytes.
alignas(8) UCHAR HashObject[1024];

} // namespace

// The digest is written by the last step alone, so its content means nothing when the result is
// false. Calls share HashObject, so two digests must not be computed at the same time.
bool Sha256(const uint8_t* data, size_t size, uint8_t (&digest)[Sha256Size]) {
  const BcryptEntries& bcrypt = Bcrypt.Get();
  Handle algorithm = nullptr;
  // The order matters: the table is tested before an entry is called through it. HashData takes
  // its length as a 32-bit ULONG, so a larger size is refused here; cast down, 4294967296 bytes
  // would become 0. Nothing is open yet on this return.
  if (!bcrypt.Complete() || size > MAXDWORD ||
      !Succeeded(bcrypt.OpenAlgorithmProvider(&algorithm, L"SHA256", nullptr, 0))) {
    return false;
  }
  ULONG objectSize = 0;
  ULONG got = 0;
  Handle hash = nullptr;
  // The chain stops at the first failure, so a hash exists exactly when done is true. The size the
  // provider reports is checked before CreateHash gets the buffer: 1024 still fits, 1025 fails the
  // digest.
  bool done = Succeeded(bcrypt.GetProperty(algorithm, L"ObjectLength", reinterpret_cast<UCHAR*>(&objectSize),
                                           sizeof objectSize, &got, 0)) &&
              objectSize <= sizeof HashObject &&
              Succeeded(bcrypt.CreateHash(algorithm, &hash, HashObject, objectSize, nullptr, 0, 0));
  if (done) {
    // The cast only satisfies the prototype; BCryptHashData does not change its input.
    done = Succeeded(bcrypt.HashData(hash, const_cast<UCHAR*>(data), static_cast<ULONG>(size), 0)) &&
           Succeeded(bcrypt.FinishHash(hash, digest, Sha256Size, 0));
    // Destroyed even when hashing failed, and before the provider it came from is closed.
    bcrypt.DestroyHash(hash);
  }
  // Reached on every path once the provider is open, including those where no hash was made.
  bcrypt.CloseAlgorithmProvider(algorithm, 0);
  return done;
}

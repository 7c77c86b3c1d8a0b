// SHA-256 through the CryptoAPI's AES provider, which has had it since
// Windows XP SP3. ADVAPI32 is loaded at run time, so that a run without a
// log imports nothing more than before.
#include "platform/win32_api.h"

#include <wincrypt.h>

#include "platform/sha256.h"

namespace {

using AcquireContextFunction = BOOL(WINAPI*)(HCRYPTPROV* provider, const wchar_t* container, const wchar_t* name,
                                             DWORD type, DWORD flags);
using CreateHashFunction = BOOL(WINAPI*)(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                                         HCRYPTHASH* hash);
using HashDataFunction = BOOL(WINAPI*)(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags);
using GetHashParamFunction = BOOL(WINAPI*)(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags);
using DestroyHashFunction = BOOL(WINAPI*)(HCRYPTHASH hash);
using ReleaseContextFunction = BOOL(WINAPI*)(HCRYPTPROV provider, DWORD flags);

struct CryptoEntries {
  AcquireContextFunction AcquireContext;
  CreateHashFunction CreateHash;
  HashDataFunction HashData;
  GetHashParamFunction GetHashParam;
  DestroyHashFunction DestroyHash;
  ReleaseContextFunction ReleaseContext;

  bool Complete() const {
    return AcquireContext != nullptr && CreateHash != nullptr && HashData != nullptr && GetHashParam != nullptr &&
           DestroyHash != nullptr && ReleaseContext != nullptr;
  }
};

CryptoEntries BindCryptoApi() {
  const HMODULE library = LoadSystemLibrary("advapi32.dll");
  return {GetProcAddressAs<AcquireContextFunction>(library, "CryptAcquireContextW"),
          GetProcAddressAs<CreateHashFunction>(library, "CryptCreateHash"),
          GetProcAddressAs<HashDataFunction>(library, "CryptHashData"),
          GetProcAddressAs<GetHashParamFunction>(library, "CryptGetHashParam"),
          GetProcAddressAs<DestroyHashFunction>(library, "CryptDestroyHash"),
          GetProcAddressAs<ReleaseContextFunction>(library, "CryptReleaseContext")};
}

} // namespace

bool Sha256(const uint8_t* data, size_t size, uint8_t (&digest)[Sha256Size]) {
  static const CryptoEntries crypto = BindCryptoApi();
  HCRYPTPROV provider = 0;
  if (!crypto.Complete() || size > MAXDWORD ||
      !crypto.AcquireContext(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    return false;
  }
  HCRYPTHASH hash = 0;
  DWORD length = Sha256Size;
  const bool done = crypto.CreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
                    crypto.HashData(hash, data, static_cast<DWORD>(size), 0) &&
                    crypto.GetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == Sha256Size;
  if (hash != 0) {
    crypto.DestroyHash(hash);
  }
  crypto.ReleaseContext(provider, 0);
  return done;
}

// Proves that Wine runs 32-bit Windows programs here: a loader that the
// kernel does not hand to the emulator, or a Wine without its 32-bit DLLs,
// runs nothing, or a silent no-op that ends with status 0. This one says how
// wide its pointers are and ends with 300, which the host sees modulo 256.
#include <cstdio>

int main() {
  std::printf("32-bit canary: %u-byte pointers\n", static_cast<unsigned>(sizeof(void*)));
  return 300;
}

#include "platform/console.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define RXFLASH_ISATTY _isatty
#define RXFLASH_FILENO _fileno
#else
#include <unistd.h>
#define RXFLASH_ISATTY isatty
#define RXFLASH_FILENO fileno
#endif

namespace {
char OutputBuffer[4096];
}

// Before any output and with a valid mode, setvbuf has no reason to fail; if
// it did, the stream would keep the C library's own buffering.
void ConfigureConsole() {
  if (RXFLASH_ISATTY(RXFLASH_FILENO(stdout))) {
    (void)std::setvbuf(stdout, nullptr, _IONBF, 0);
  } else {
    (void)std::setvbuf(stdout, OutputBuffer, _IOFBF, sizeof OutputBuffer);
  }
}

void WaitForKey() {
  (void)std::getchar(); // any key, or the end of the input, ends the wait
}

/*
 * Recognises the one command line that asks for help and prints a fixed text. The text is a plain
 * literal, not built from the sector constants or ExitStatus, so a change to those has to be
 * repeated here by hand.
 */
#include "app/usage.h"

#include <cstdio>
#include <cstring>

namespace {

// The exit statuses as receiver/exit_status.h numbers them.
constexpr char Usage[] = "Updates the firmware of the Flash Receiver on an NVIDIA or AMD graphics board.\n"
                         "\n"
                         "  rxflash        shows the receiver's firmware version (NVIDIA boards), then\n"
                         "                 waits for Enter\n"
                         "  rxflash FILE   writes the firmware image FILE to the receiver, then waits for\n"
                         "                 Enter. FILE: at most 15 characters, path included, in quotes\n"
                         "                 if it holds a blank; at most seven whole sectors of 4096 bytes\n"
                         "  rxflash /?     shows this text\n"
                         "\n"
                         "KAV.DLL must lie in the current folder.\n"
                         "\n"
                         "Exit status:\n"
                         "   0  done: every sector written and verified, or the version query done\n"
                         "   1  the update did not end with every sector verified: the receiver may\n"
                         "      hold part of the image; restart and run the update again\n"
                         "   2  another rxflash is using the receiver: nothing was done; run it later\n"
                         "   3  nothing was written: the receiver's firmware is as it was\n"
                         "  -1  the image file cannot be used: nothing was written\n"
                         "\n"
                         "In a script: rxflash FILE < nul (no wait for Enter), then read %ERRORLEVEL%.\n"
                         "set RXFLASH_LOG=FILE appends a record of each run to FILE.\n";

} // namespace

bool AsksForUsage(int32_t argumentCount, char** arguments) {
  // The count is tested first, so arguments[1] is read only when it exists. The match is exact:
  // "rxflash /? x" has a count of 3 and gets the usage from DispatchCommand instead, after
  // PrepareBoard has run.
  return argumentCount == 2 && std::strcmp(arguments[1], "/?") == 0;
}

// fputs takes the text as it stands, so the percent signs in %ERRORLEVEL% need no doubling, as
// they would in a printf format.
void PrintUsage() {
  (void)std::fputs(Usage, stdout);
}

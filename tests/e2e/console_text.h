// Console lines the tool prints, as the tests expect them.
#pragma once

namespace e2e {

// Lines end in a plain "\n" here; a case that reads a pseudo-terminal passes them through
// WithTerminalLineEnds before comparing, as the screen shows "\r\n".
inline constexpr char Banner[] = "\t=== Zorb your VORTEL VGA v0.0 ===\n";
// On an AMD board this line comes before Banner, so the expected screen is AmdGpio, Banner, the
// sector line and then AmdSuccess.
inline constexpr char AmdGpio[] = "AMD VGA GPIO...\n";
// Compared byte for byte, spelling and blanks included: nine blanks before the stars and three
// after the tab, where AmdSuccess has six and none. The two texts therefore can't stand in for
// each other.
inline constexpr char NvidiaSuccess[] = "         *** Firmware updated Success ***\n"
                                        "\n \t   [ Re-Start the Compucter ]\n";
// The last line ends in the same bracketed words as NvidiaSuccess. The console cases find either
// verdict by that ending, so a change to it here must also be made in their Prompt.
inline constexpr char AmdSuccess[] = "      *** Firmware updated Success ***\n"
                                     "\n \t[ Re-Start the Compucter ]\n";
// The bracket runs on after "Compucter", so a search for the ending of the success texts doesn't
// match this one.
inline constexpr char UpdateFail[] = "      *** Firmware updated FAIL ***\n"
                                     "\n \t[ Re-Start the Compucter and Try it again]\n";
// The usage, for "/?" and for a command line of two or more arguments.
inline constexpr char Usage[] = "Updates the firmware of the Flash Receiver on an NVIDIA or AMD graphics board.\n"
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

} // namespace e2e

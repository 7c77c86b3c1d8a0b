// The usage text: what the tool takes on its command line and what its exit
// statuses tell.
#pragma once

#include <cstdint>

// True for the command line "rxflash /?", the one that asks for the usage.
// Any other single argument is an image file's name.
bool AsksForUsage(int32_t argumentCount, char** arguments);

// Prints the usage on standard output.
void PrintUsage();

// Console behaviour of the tool's standard streams.
#pragma once

// Standard output reaches a console before each print returns (so progress
// dots appear one by one); redirected, it is buffered in 4096-byte blocks and
// flushed at exit. Standard input keeps the C library's normal buffering.
void ConfigureConsole();

// Reads one character from standard input, through its buffer, and drops it;
// returns at once at end of input. At a console the read completes when the
// user presses Enter and takes the typed line whole, so nothing of it is left
// for the program that reads the console next (the shell that started the
// tool). From a pipe or a file it may read ahead of the one character; the
// process ends right after.
void WaitForKey();

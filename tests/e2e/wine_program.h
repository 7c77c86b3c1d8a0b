// Another Windows program run in the Wine prefix of the tool's runs, by the
// same Wine (wineboot, say).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/tool_runner.h"

namespace e2e {

// The prefix of this process's runs under Wine, the tool's and the other
// programs' alike (wine_runner.cpp says how it is chosen).
const std::filesystem::path& WinePrefix();

// Runs the program of arguments (its name first, as Wine finds it) with
// standard input empty, until it ends or passes its limit (run_limit.h);
// its standard output and error go to files in directory.
Completion RunInPrefix(std::vector<std::string> arguments, const std::filesystem::path& directory);

// Runs a script of the Wine set-up (arguments after bash's name, the
// script's path first) for the Wine of this process's runs, its output
// shown on standard output; true when it succeeded.
bool RunWineScript(std::vector<std::string> arguments);

} // namespace e2e

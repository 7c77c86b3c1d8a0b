// Which Wine prefix a test process runs its Windows programs in. Every
// Windows build's prefix is booted once and copied
// (tests/windows/wine_prefix_setup.sh), and ctest hands each copy to one
// test at a time as a resource (RESOURCE_GROUPS, and the resource spec file
// that the test presets name): programs in one prefix share its server, and
// so its named objects, the tool's machine-wide lock among them, so two
// tests' runs must never meet in one prefix.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace e2e {

struct PrefixChoice {
  std::filesystem::path prefix;
  // Why no prefix could be chosen; empty when one was.
  std::string problem;
};

// A variable of the process's environment by name; nullptr when unset.
using VariableLookup = std::function<const char*(const std::string& name)>;

// The prefix for the runs of a process whose environment variable reads.
// With resource empty, base itself: a prefix that its tests take one at a
// time by other means (RESOURCE_LOCK). Otherwise base-<id>, the copy that
// ctest allotted the test: the resource group that lists the type resource
// (CTEST_RESOURCE_GROUP_COUNT groups, CTEST_RESOURCE_GROUP_<n> the types of
// group n), and that group's allocation of it,
// CTEST_RESOURCE_GROUP_<n>_<RESOURCE in capitals> = "id:<id>,slots:<n>".
// A process that ctest allotted nothing at all (a test binary started by
// hand, or ctest run without the resource spec file) takes the first copy,
// base-0: a person who runs one case alone meets nobody there.
PrefixChoice ChoosePrefix(const std::filesystem::path& base, std::string_view resource, const VariableLookup& variable);

} // namespace e2e

// Which Wine prefix a test process runs its Windows programs in. Every
// Windows build's prefix is booted once and copied
// (tests/windows/wine_prefix_setup.sh); programs in one prefix share its
// server, and so its named objects, the tool's machine-wide lock among them,
// so two tests' runs must never meet in one prefix. A test process claims
// its copy with an flock on a file in it, held until the process ends:
// ctest spreads the tests over the copies when given the resource spec file
// (RESOURCE_GROUPS; the test presets name the file), and a test that ctest
// allotted none (plain ctest in a build directory, an editor's test panel, a
// test binary started by hand) takes the first copy that nobody holds,
// waiting for one when all are held.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct PrefixChoice {
  // The prefixes the process may take, in the order it tries them; empty
  // when none may be taken.
  std::vector<std::filesystem::path> prefixes;
  // Why no prefix could be chosen; empty when one was.
  std::string problem;
};

// A variable of the process's environment by name; nullptr when unset.
using VariableLookup = std::function<const char*(const std::string& name)>;

// The prefixes for the runs of a process whose environment variable reads.
// With resource empty, base itself: a prefix that its tests take one at a
// time by other means (RESOURCE_LOCK). Otherwise base-<id>, the copy that
// ctest allotted the test: the resource group that lists the type resource
// (CTEST_RESOURCE_GROUP_COUNT groups, CTEST_RESOURCE_GROUP_<n> the types of
// group n), and that group's allocation of it,
// CTEST_RESOURCE_GROUP_<n>_<RESOURCE in capitals> = "id:<id>,slots:<n>".
// A process that ctest allotted nothing at all may take any of the copies,
// base-0 to base-<copies - 1>, the first one first.
PrefixChoice ChoosePrefix(const std::filesystem::path& base, std::string_view resource, int copies,
                          const VariableLookup& variable);

// The file in a prefix whose flock marks the prefix as held by a process.
inline constexpr char ClaimFileName[] = "rxflash-test-process.claim";

struct PrefixClaim {
  std::filesystem::path prefix;
  // The open claim file, locked; -1 when no prefix was claimed.
  int descriptor = -1;
  std::string problem;
};

// Claims the first of prefixes that no process holds, looking again at
// every one of them while all are held, until one is free or backstop has
// passed (a wait far above any test's length: a test that holds a prefix
// for ever is not waited for without end). waiting is called once, when the
// first look found them all held. The
// descriptor is not passed on to the programs the process starts, and the
// system releases the claim however the process ends.
PrefixClaim ClaimPrefix(const std::vector<std::filesystem::path>& prefixes, std::chrono::seconds backstop,
                        const std::function<void()>& waiting);

} // namespace e2e

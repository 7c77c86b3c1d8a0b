/*
 * Gives a test a Wine prefix that no other claimant uses at the same time. ChoosePrefix names the
 * candidates, either the one copy ctest allotted through its environment variables or all copies
 * when ctest allots nothing. ClaimPrefix then takes the first one whose claim file it can lock.
 * Both report trouble as text in the result's problem field and do not throw for it.
 */
#include "tests/e2e/wine_prefix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

namespace e2e {
namespace {

// Whether the comma-separated list holds item as one whole entry.
bool Lists(std::string_view list, std::string_view item) {
  while (true) {
    const size_t comma = list.find(',');
    // Without a comma the count is npos and substr takes the whole rest, so the last entry is
    // compared as well.
    if (list.substr(0, comma) == item) {
      return true;
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    list.remove_prefix(comma + 1);
  }
}

// The id of the first allocation in "id:<id>,slots:<n>[;id:...]"; empty
// when the text is not of that form or the id could leave the prefixes'
// directory as a path.
std::string FirstId(std::string_view allocations) {
  constexpr std::string_view Id = "id:";
  constexpr std::string_view Slots = ",slots:";
  const std::string_view first = allocations.substr(0, allocations.find(';'));
  const size_t slots = first.find(Slots);
  if (first.substr(0, Id.size()) != Id || slots == std::string_view::npos) {
    return {};
  }
  // For "id:a1,slots:1" the marker is at 5, so two characters from index 3 give "a1". The
  // subtraction can't wrap, because the text starts with "id:" and the marker can't begin before
  // index 3. An empty id comes back as the empty string, which the caller reports as a malformed
  // value.
  const std::string_view id = first.substr(Id.size(), slots - Id.size());
  for (const char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return {};
    }
  }
  return std::string(id);
}

} // namespace

PrefixChoice ChoosePrefix(const std::filesystem::path& base, std::string_view resource, int copies,
                          const VariableLookup& variable) {
  // A test that names no resource uses the base prefix itself, without a copy number.
  if (resource.empty()) {
    return {{base}, {}};
  }
  const char* countText = variable("CTEST_RESOURCE_GROUP_COUNT");
  if (countText == nullptr || *countText == '\0') {
    PrefixChoice any;
    // With no allotment every copy is a candidate, base-0 up to base-(copies - 1), and the lock
    // decides between them.
    for (int copy = 0; copy < copies; ++copy) {
      any.prefixes.push_back(base.string() + "-" + std::to_string(copy));
    }
    if (any.prefixes.empty()) {
      any.problem = "no copies of " + base.string() + " to choose from";
    }
    return any;
  }
  const std::string_view countView(countText);
  int count = 0;
  const auto [end, error] = std::from_chars(countView.data(), countView.data() + countView.size(), count);
  // The end check rejects trailing characters: "4x" parses as 4 but stops before the 'x'.
  if (error != std::errc() || end != countView.data() + countView.size()) {
    return {{}, "CTEST_RESOURCE_GROUP_COUNT is \"" + std::string(countView) + "\", no number"};
  }
  std::string upper(resource);
  // The variable that holds the allocation has the resource name in upper case, whereas the
  // group's list is searched for the name as given.
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  for (int group = 0; group < count; ++group) {
    const std::string name = "CTEST_RESOURCE_GROUP_" + std::to_string(group);
    const char* types = variable(name);
    if (types == nullptr || !Lists(types, resource)) {
      continue;
    }
    const char* allocation = variable(name + "_" + upper);
    if (allocation == nullptr) {
      return {{}, name + " lists " + std::string(resource) + " but " + name + "_" + upper + " is not set"};
    }
    const std::string id = FirstId(allocation);
    if (id.empty()) {
      return {{}, name + "_" + upper + " is \"" + allocation + "\", not \"id:<id>,slots:<n>\""};
    }
    // The first group that lists the resource settles the choice; later groups are not looked at.
    return {{base.string() + "-" + id}, {}};
  }
  return {{},
          "ctest allotted this test resources but no " + std::string(resource) +
              ": the test's RESOURCE_GROUPS lack it, and it would share a prefix with other tests"};
}

PrefixClaim ClaimPrefix(const std::vector<std::filesystem::path>& prefixes, std::chrono::seconds backstop,
                        const std::function<void()>& waiting) {
  // How often the prefixes are looked at again while all are held.
  constexpr std::chrono::milliseconds LookInterval{100};
  std::vector<int> descriptors;
  for (const std::filesystem::path& prefix : prefixes) {
    const std::filesystem::path claim = prefix / ClaimFileName;
    // Close-on-exec matters because a flock belongs to the open file description: a started
    // program that inherited the descriptor would keep the lock after this process closed its own.
    const int descriptor = open(claim.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      const std::string problem = "cannot open " + claim.string() + ": " + std::strerror(errno);
      // Gives back the files already opened, so a failure leaves no descriptor behind.
      for (const int opened : descriptors) {
        close(opened);
      }
      return {{}, -1, problem};
    }
    descriptors.push_back(descriptor);
  }
  PrefixClaim claim;
  const auto start = std::chrono::steady_clock::now();
  for (bool first = true; claim.descriptor < 0; first = false) {
    for (size_t i = 0; i < prefixes.size() && claim.descriptor < 0; ++i) {
      // LOCK_NB makes a held prefix fail at once, so the pass moves on to the next one instead of
      // blocking on it.
      if (flock(descriptors[i], LOCK_EX | LOCK_NB) == 0) {
        claim = {prefixes[i], descriptors[i], {}};
      }
    }
    if (claim.descriptor >= 0) {
      break;
    }
    // Tested only after a full pass, so even a backstop of zero tries each prefix once.
    if (std::chrono::steady_clock::now() - start >= backstop) {
      claim.problem = "every one of the " + std::to_string(prefixes.size()) +
                      " prefixes was held by another process for " + std::to_string(backstop.count()) +
                      " s, the backstop far above any test's length";
      break;
    }
    // The callback runs once at most, after the first pass that found nothing free.
    if (first && waiting) {
      waiting();
    }
    std::this_thread::sleep_for(LookInterval);
  }
  for (const int descriptor : descriptors) {
    // The claimed descriptor stays open and goes to the caller, since closing it would release the
    // lock. After a timeout none was claimed and all are closed.
    if (descriptor != claim.descriptor) {
      close(descriptor);
    }
  }
  return claim;
}

} // namespace e2e

#include "tests/e2e/wine_prefix.h"

#include <cctype>
#include <charconv>

namespace e2e {
namespace {

// Whether the comma-separated list holds item as one whole entry.
bool Lists(std::string_view list, std::string_view item) {
  while (true) {
    const size_t comma = list.find(',');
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
  const std::string_view id = first.substr(Id.size(), slots - Id.size());
  for (const char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return {};
    }
  }
  return std::string(id);
}

} // namespace

PrefixChoice ChoosePrefix(const std::filesystem::path& base, std::string_view resource,
                          const VariableLookup& variable) {
  if (resource.empty()) {
    return {base, {}};
  }
  const std::filesystem::path first = base.string() + "-0";
  const char* countText = variable("CTEST_RESOURCE_GROUP_COUNT");
  if (countText == nullptr || *countText == '\0') {
    return {first, {}};
  }
  const std::string_view countView(countText);
  int count = 0;
  const auto [end, error] = std::from_chars(countView.data(), countView.data() + countView.size(), count);
  if (error != std::errc() || end != countView.data() + countView.size()) {
    return {{}, "CTEST_RESOURCE_GROUP_COUNT is \"" + std::string(countView) + "\", no number"};
  }
  std::string upper(resource);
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
    return {base.string() + "-" + id, {}};
  }
  return {{},
          "ctest allotted this test resources but no " + std::string(resource) +
              ": the test's RESOURCE_GROUPS lack it, and it would share a prefix with other tests"};
}

} // namespace e2e

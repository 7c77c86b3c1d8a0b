// Starts the native executable, with the simulated board's stand-ins found
// through the dynamic loader's search path. A console event is the signal
// that stands for it.
#include <sys/utsname.h>

#include <csignal>

#include "tests/e2e/child_process.h"
#include "tests/e2e/file_permissions.h"
#include "tests/e2e/tool_runner.h"

namespace e2e {
namespace {

class NativeRunner final : public ToolRunner {
public:
  NativeRunner() {
    DropPermissionOverride();
  }

  std::filesystem::path StandInDirectory() const override {
    return SIM_LIBS_DIR;
  }

  std::filesystem::path VariantDirectory() const override {
    return SIM_VARIANTS_DIR;
  }

  std::filesystem::path LibraryDirectory(const std::filesystem::path& runDirectory) const override {
    return runDirectory / "lib";
  }

  std::filesystem::path ExecutableDirectory(const std::filesystem::path&) const override {
    return {};
  }

  bool ObeysFilePermissions() const override {
    return HeldToFilePermissions();
  }

  bool SimulatesClock() const override {
    return true;
  }

  std::string LockDirectoryVariable() const override {
    return "TMPDIR";
  }

  SystemFacts System() const override {
    utsname system{};
    uname(&system);
    return {std::string(system.sysname) + " " + system.release, "no"};
  }

  // An ELF library carries no version resource.
  std::string LibraryVersion(const std::string&) const override {
    return "none";
  }

  Completion Run(const Invocation& invocation) const override {
    const std::string program = RXFLASH_EXECUTABLE;
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), invocation.arguments.begin(), invocation.arguments.end());
    // TMPDIR is the run's own directory, so that the tool's receiver lock
    // (rxflash.lock there) is this run's alone, apart from the runs beside
    // it; a case whose runs must meet gives them one in its environment.
    std::vector<std::pair<std::string, std::string>> variables{
        {"LD_LIBRARY_PATH", invocation.libraryDirectory.string()},
        {"RXFLASH_SIM_SCENARIO", invocation.scenario.string()},
        {"TMPDIR", invocation.scenario.parent_path().string()}};
    variables.insert(variables.end(), invocation.environment.begin(), invocation.environment.end());
    return RunChild(program, std::move(arguments), EnvironmentWith(variables), invocation,
                    [](const RunningTool& tool, ConsoleEvent event) { kill(tool.Process(), EventSignal(event)); });
  }
};

} // namespace

const ToolRunner& SelectedRunner() {
  static const NativeRunner runner;
  return runner;
}

} // namespace e2e

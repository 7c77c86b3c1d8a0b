// Starts a Windows build under Wine. rxflash.exe is copied into a directory
// of the run's own; the driver stand-ins and simboard.dll go into the
// prefix's system directory, from where the tool loads the drivers by full
// path; KAV.DLL lies in the current directory, from where the tool loads it
// by full path. The USER32 stand-in lies beside the executable, where Wine
// takes it instead of its own when told to (WINEDLLOVERRIDES); Wine's own
// programs have none beside them and keep Wine's.
//
// The prefix is this process's, chosen when its first run starts (every
// run of a test shares it: a test may start a second run while the first
// is under way) and held until the process ends (wine_prefix.h).
//
// Console events: Wine turns a SIGINT to the Wine process that runs the tool
// into Ctrl+C. It raises no other event by itself, so a run that is to get
// one starts the tool through console_event.exe (tests/windows/), which
// raises it in the tool when the run's go file appears.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>

#include "tests/e2e/child_process.h"
#include "tests/e2e/file_contents.h"
#include "tests/e2e/file_permissions.h"
#include "tests/e2e/run_directory.h"
#include "tests/e2e/tool_runner.h"
#include "tests/e2e/tool_under_way.h"
#include "tests/e2e/wine_prefix.h"
#include "tests/e2e/wine_program.h"
#include "tests/e2e/wine_repair.h"
#include "tests/e2e/wine_server.h"
#include "tests/e2e/wine_system_directory.h"

namespace e2e {
namespace {

constexpr char ExecutableName[] = "rxflash.exe";
constexpr char DisplayLibrary[] = "USER32.dll";
// Appears in the run's own directory when console_event.exe is to deliver.
constexpr char GoFile[] = "console-event.go";

// console_event.exe deletes the go file once the event's thread runs in the
// tool: waits for that while the tool runs.
void AwaitRemoval(const std::filesystem::path& goFile, const RunningTool& tool) {
  AwaitWhileRunning(tool, [&] { return !std::filesystem::exists(goFile); });
}

// The executable the runs start: the build's own, or another file of the
// same build named in RXFLASH_WINE_EXECUTABLE (a signed copy of it, say).
std::filesystem::path TestedExecutable() {
  const char* other = std::getenv("RXFLASH_WINE_EXECUTABLE");
  return other != nullptr && *other != '\0' ? std::filesystem::path(other)
                                            : std::filesystem::path(RXFLASH_WINDOWS_EXECUTABLE);
}

// Wine's drive Z: is the host's root directory.
std::string WindowsPath(const std::filesystem::path& path) {
  std::string text = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : text) {
    c = c == '/' ? '\\' : c;
  }
  return text;
}

[[noreturn]] void GiveUp(const std::string& why) {
  std::fprintf(stderr, "Wine prefix: %s\n", why.c_str());
  std::exit(EXIT_FAILURE);
}

// A wait for a prefix copy that nobody holds: every other test holds one
// for one case's runs, minutes at most on a loaded machine. A backstop for a
// holder that never lets go, below ctest's own limit on the test, so that
// the test says why it gave up.
constexpr std::chrono::seconds ClaimBackstop{1200};

// The prefix ChoosePrefix picks from this process's environment, claimed
// (wine_prefix.h): the copy ctest allotted the test, or without an
// allotment the first copy that no other test process holds, waited for
// while all are held.
std::filesystem::path ClaimedPrefix() {
  const PrefixChoice choice =
      ChoosePrefix(RXFLASH_WINE_PREFIX, RXFLASH_WINE_PREFIX_RESOURCE, RXFLASH_WINE_PREFIX_COPIES,
                   [](const std::string& name) { return std::getenv(name.c_str()); });
  if (!choice.problem.empty()) {
    GiveUp(choice.problem);
  }
  for (const std::filesystem::path& prefix : choice.prefixes) {
    if (!std::filesystem::is_directory(prefix / "drive_c")) {
      GiveUp(prefix.string() +
             " is no Wine prefix: the set-up of its ctest fixture (windows.wine_prefix_setup_*) makes it");
    }
  }
  // Kept open (and locked) until the process ends.
  const PrefixClaim claim = ClaimPrefix(choice.prefixes, ClaimBackstop, [&] {
    if (choice.prefixes.size() == 1) {
      std::printf("Wine prefix: %s is held by another test process: waiting for it\n", choice.prefixes.front().c_str());
    } else {
      std::printf("Wine prefix: all %zu copies are held by other test processes: waiting for one\n",
                  choice.prefixes.size());
    }
    std::fflush(stdout);
  });
  if (claim.descriptor < 0) {
    GiveUp(claim.problem);
  }
  return claim.prefix;
}

// Wine's own debug channels for the programs run in the prefix: none, unless
// the person running the tests names some in RXFLASH_WINEDEBUG (as WINEDEBUG
// takes them: "+loaddll,+seh"). Wine writes them on each program's standard
// error, which a run keeps in its directory. A case that sets WINEDEBUG for
// its own checks keeps its setting.
std::string WineDebugChannels() {
  const char* asked = std::getenv("RXFLASH_WINEDEBUG");
  return asked != nullptr && *asked != '\0' ? asked : "-all";
}

// The loader that runs the build, with the variables of every program run
// in the prefix; the 32-bit build's is the i386 Wine, whose loader the kernel
// hands to qemu-i386, its libraries under the emulator's prefix, served by
// the host's 64-bit server (scripts/wine.sh).
struct WineCommand {
  std::string loader = RXFLASH_WINE_LOADER;
  std::vector<std::pair<std::string, std::string>> variables{{"WINEPREFIX", WinePrefix().string()},
                                                             {"WINEDEBUG", WineDebugChannels()}};
};

WineCommand Wine() {
  WineCommand wine;
  const std::filesystem::path i386 = RXFLASH_WINE_I386_DIR;
  if (!i386.empty()) {
    wine.loader = (i386 / "root/usr/lib/wine/wine").string();
    wine.variables.emplace_back("QEMU_LD_PREFIX", (i386 / "root").string());
    wine.variables.emplace_back("WINESERVER", RXFLASH_WINE_SERVER);
  }
  return wine;
}

// Says so once the server that serves the prefix now has ended: the
// programs of the prefix have lost it, and a Wine process may then wait for
// ever (a thread of it reading its wake-up pipe).
std::function<std::string()> ServerWatch() {
  const std::filesystem::path prefix = WinePrefix();
  const std::string server = WineServerProcess(prefix);
  if (server.empty()) {
    return {};
  }
  return [prefix, server]() -> std::string {
    if (WineServerProcess(prefix) == server) {
      return {};
    }
    return "the Wine server of " + prefix.string() + " (process " + server + ") ended during the run";
  };
}

// A Wine process that was never started is Wine's failure (its loader's
// start), not the tool's.
void NoteUnstarted(const Completion& completion) {
  if (!completion.notStarted.empty()) {
    NoteWineFailure(WineFailure::NotStarted, "a Wine process was never started: " + completion.notStarted);
  }
}

// The tool prints "\n"; Windows' text-mode standard output writes it as
// "\r\n". That is the platform's rendering of the same text, so the bytes
// are turned back into the program's own before they are compared.
void NormaliseLineEnds(const std::filesystem::path& path) {
  const std::string text = ReadFileBytes(path);
  std::string normal;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      normal += text[i];
    }
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << normal;
}

class WineRunner final : public ToolRunner {
public:
  WineRunner() {
    DropPermissionOverride();
  }

  std::filesystem::path StandInDirectory() const override {
    return RXFLASH_WINDOWS_SIM_LIBS_DIR;
  }

  std::filesystem::path VariantDirectory() const override {
    return RXFLASH_WINDOWS_SIM_VARIANTS_DIR;
  }

  // Where the run's set is staged; the prefix's system directory gets it
  // for the run (wine_system_directory.h).
  std::filesystem::path LibraryDirectory(const std::filesystem::path& runDirectory) const override {
    return runDirectory / "system";
  }

  std::filesystem::path ExecutableDirectory(const std::filesystem::path& runDirectory) const override {
    return runDirectory / "bin";
  }

  // The Wine server opens files for the tool; one not yet running is
  // started by the tool's run, as this process's child.
  bool ObeysFilePermissions() const override {
    const std::string server = WineServerProcess(WinePrefix());
    return HeldToFilePermissions() && (server.empty() || HeldToFilePermissions(server));
  }

  // The version Wine reports, as its own command prompt's "ver" says it
  // ("Microsoft Windows 6.1.7601"). The 32-bit build runs in a 32-bit
  // prefix, where nothing is WoW64, and the 64-bit build is no WoW64
  // process anywhere.
  SystemFacts System() const override {
    std::string command = "WINEPREFIX='" + WinePrefix().string() + "' WINEDEBUG=-all ";
    std::string loader = RXFLASH_WINE_LOADER;
    const std::filesystem::path i386 = RXFLASH_WINE_I386_DIR;
    if (!i386.empty()) {
      command += "QEMU_LD_PREFIX='" + (i386 / "root").string() + "' WINESERVER='" RXFLASH_WINE_SERVER "' ";
      loader = (i386 / "root/usr/lib/wine/wine").string();
    }
    std::string said;
    if (FILE* ver = popen((command + "'" + loader + "' cmd /c ver").c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, ver) != nullptr) {
        said += buffer;
      }
      pclose(ver);
    }
    std::smatch version;
    std::regex_search(said, version, std::regex("Windows ([0-9]+\\.[0-9]+\\.[0-9]+)"));
    EXPECT_FALSE(version.empty()) << "Wine's ver said: " << said;
    return {version.empty() ? "" : "Windows " + version[1].str(), "no"};
  }

  // The versions sim/stand_in_versions.cmake gives the stand-ins.
  std::string LibraryVersion(const std::string& file) const override {
    const std::map<std::string, std::string> versions = {{"nvapi.dll", RXFLASH_SIM_VERSION_NVAPI},
                                                         {"atipdlxx.dll", RXFLASH_SIM_VERSION_ATIPDLXX},
                                                         {"KAV.DLL", RXFLASH_SIM_VERSION_KAV}};
    return versions.at(file);
  }

  // Wine's SetThreadExecutionState is a stub that says what it was given.
  std::vector<std::pair<std::string, std::string>> ExecutionStateLog() const override {
    return {{"WINEDEBUG", "-all,warn+ntdll"}};
  }

  Completion Run(const Invocation& invocation) const override {
    const std::filesystem::path executable = invocation.executableDirectory / ExecutableName;
    std::filesystem::create_directories(invocation.executableDirectory);
    std::filesystem::copy_file(TestedExecutable(), executable, std::filesystem::copy_options::overwrite_existing);
    const WineCommand wine = Wine();
    std::vector<std::pair<std::string, std::string>> variables = wine.variables;
    variables.insert(variables.end(),
                     {{"WINEDLLOVERRIDES", "user32=n,b"}, {"RXFLASH_SIM_SCENARIO", WindowsPath(invocation.scenario)}});
    std::vector<std::string> arguments{wine.loader};
    const std::filesystem::path goFile = invocation.executableDirectory.parent_path() / GoFile;
    const bool launched = invocation.event.has_value() && *invocation.event != ConsoleEvent::CtrlC;
    if (launched) {
      arguments.insert(arguments.end(),
                       {RXFLASH_WINDOWS_CONSOLE_EVENT, std::to_string(static_cast<int>(*invocation.event)),
                        WindowsPath(goFile), WindowsPath(executable)});
    } else {
      arguments.push_back(executable.string());
    }
    arguments.insert(arguments.end(), invocation.arguments.begin(), invocation.arguments.end());
    variables.insert(variables.end(), invocation.environment.begin(), invocation.environment.end());
    const std::filesystem::path staged = invocation.libraryDirectory / DisplayLibrary;
    if (std::filesystem::is_symlink(staged) || std::filesystem::exists(staged)) {
      std::filesystem::rename(staged, invocation.executableDirectory / DisplayLibrary);
    }
    const std::filesystem::path& prefix = WinePrefix();
    CheckWineServer();
    Invocation watched = invocation;
    watched.environmentGone = ServerWatch();
    const SystemDirectoryHold system(prefix, prefix / "drive_c/windows" / RXFLASH_WINE_SYSTEM_DIRECTORY,
                                     invocation.libraryDirectory);
    const Completion completion = RunChild(wine.loader, std::move(arguments), EnvironmentWith(variables), watched,
                                           [&](const RunningTool& tool, ConsoleEvent event) {
                                             if (event == ConsoleEvent::CtrlC && !launched) {
                                               kill(tool.Process(), SIGINT);
                                             } else if (launched && event == *invocation.event) {
                                               std::ofstream{goFile};
                                               AwaitRemoval(goFile, tool);
                                             } else {
                                               ADD_FAILURE() << "the run was not started to deliver console event "
                                                             << static_cast<int>(event);
                                             }
                                           });
    NoteUnstarted(completion);
    NormaliseLineEnds(invocation.output);
    return completion;
  }
};

} // namespace

const std::filesystem::path& WinePrefix() {
  static const std::filesystem::path prefix = ClaimedPrefix();
  return prefix;
}

Completion RunInPrefix(std::vector<std::string> arguments, const std::filesystem::path& directory) {
  const WineCommand wine = Wine();
  Invocation invocation;
  invocation.workDirectory = directory;
  invocation.input = "/dev/null";
  invocation.output = directory / "wine-program-output.txt";
  invocation.errors = directory / "wine-program-errors.txt";
  arguments.insert(arguments.begin(), wine.loader);
  CheckWineServer();
  invocation.environmentGone = ServerWatch();
  const Completion completion =
      RunChild(wine.loader, std::move(arguments), EnvironmentWith(wine.variables), invocation);
  NoteUnstarted(completion);
  return completion;
}

bool RunWineScript(std::vector<std::string> arguments) {
  const RunDirectory directory;
  Invocation invocation;
  invocation.workDirectory = directory.Path();
  invocation.input = "/dev/null";
  invocation.output = directory.Path() / "script-output.txt";
  invocation.errors = directory.Path() / "script-errors.txt";
  std::vector<std::pair<std::string, std::string>> variables;
  const std::string i386 = RXFLASH_WINE_I386_DIR;
  if (!i386.empty()) {
    variables.emplace_back("RXFLASH_WINE_I386", i386);
  }
  arguments.insert(arguments.begin(), "bash");
  const Completion completion = RunChild("/bin/bash", std::move(arguments), EnvironmentWith(variables), invocation);
  std::cout << ReadFileBytes(invocation.output) << ReadFileBytes(invocation.errors) << std::flush;
  if (!completion.notStarted.empty()) {
    std::cout << "the script was never started: " << completion.notStarted << std::endl;
  }
  return completion.finished && completion.exitStatus == 0;
}

const ToolRunner& SelectedRunner() {
  static const WineRunner runner;
  return runner;
}

} // namespace e2e

// Fuzz target over the drivers' answers: one run of the tool's whole flow
// (ConfigureConsole, StartDiagnosticLog, RunCommandLine, EndRun, as
// app/main.cpp runs them) on the simulated board, whose every answer to the tool (statuses,
// counts, bytes, strings, register values) the input may choose, call by
// call (answer_input.h). After the run it checks what must hold whatever
// the drivers said (run_invariants.h); a broken invariant, a sanitizer
// report or a run that does not end aborts, which the fuzzer keeps as a
// crash.
//
// The tool's state is process-wide and the version query ends the process,
// so each input runs in a child process. The children are forked by small
// processes of the target's own, the runners, which the fuzzer starts once
// its stand-in libraries are loaded and before libFuzzer allocates its
// tables: a fork copies the page tables of all the memory the forking
// process has touched, and afterwards each page that either side writes
// faults once more, so a fork of the fuzzer itself (tens of megabytes)
// costs about three times one of a runner (scripts/fuzz-speed.sh). There is
// a runner for each machine an input's header can choose (the board, and
// whether atipdlxx.dll is installed), which loads the library and the
// scenario once. The fuzzer hands each input to its runner through a pipe
// and gets the child's end back; the child runs the flow with its standard
// output in a memory file, and checks the run, its exit status included, in
// an end-of-process handler, which runs before the tool's own and leaves
// with _exit. The child's
// coverage counters go back to the fuzzer through a shared mapping, so the
// fuzzer sees what the run reached.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "board/board_vendor.h"
#include "fuzz/answer_input.h"
#include "fuzz/coverage_counters.h"
#include "fuzz/fuzz_answers.h"
#include "fuzz/fuzzer_arguments.h"
#include "fuzz/log_invariants.h"
#include "fuzz/private_directory.h"
#include "fuzz/run_invariants.h"
#include "platform/console.h"
#include "platform/diagnostic_log.h"
#include "receiver/exit_status.h"
#include "sim/sim_control.h"

// The sanitizers' hook run when they report; libFuzzer sets it in the
// parent (absent in a build without sanitizers).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr char ImageName[] = "fw.bin";
// Signals on which libFuzzer's handlers, once set in the fuzzer, would take
// another process for the fuzzer itself.
constexpr int FuzzerSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGINT, SIGTERM, SIGXFSZ, SIGUSR1, SIGUSR2};
constexpr char KeyInput[] = "k\n";
// The simulated clock takes every pause: a run is a matter of milliseconds
// of processor time. One that goes on for ever is ended by its own processor
// time, which the machine's load cannot stretch: SIGXCPU at this limit, and
// SIGKILL a second later should it ignore that.
constexpr rlim_t RunProcessorSeconds = 10;
// Only a backstop, for a run that blocks without using the processor (none
// should: standard input is a memory file and the clock is simulated): ten
// minutes of wall clock, hundreds of times the slowest input seen on a
// loaded machine (under a second, libFuzzer's slowest_unit_time_sec, with a
// load average of 16).
constexpr unsigned BlockedRunSeconds = 600;
// RXFLASH_FUZZ_EMPTY_RUNS=1 makes every child leave at once, as after a run
// whose checks all hold: what is left is the floor of this way of running
// the tool, a fork, the child's set-up and its exit (scripts/fuzz-speed.sh).
constexpr char EmptyRunsVariable[] = "RXFLASH_FUZZ_EMPTY_RUNS";
bool EmptyRuns;

uint8_t* SharedCounters;
size_t CounterBytes;

// What a run finds installed beyond the libraries every run has:
// atipdlxx.dll is installed on AMD boards, and beside NVIDIA's driver on a
// machine with both vendors' chips, and the input may take its variant
// without ATIDL_WriteAndReadI2CEx.
enum Installed { AtiNone, AtiLibrary, AtiWithoutI2c };

// The machine a run starts on, as the input's header chooses it: the board
// (the scenario) and what is installed. Each has its own runner, which loads
// the library and the scenario once, so that no run does either itself:
// every run starts from the runner's untouched copy.
constexpr size_t Machines = 12; // 3 vendors, one chip or both, the library with its I2C entry or without

// The fuzzer's side of a runner: its ends of the two pipes.
struct RunnerProcess {
  pid_t id = -1;
  int inputs = -1;  // to the runner: the input's size, then its bytes
  int results = -1; // from the runner: how the child ended (RunResult)
};
RunnerProcess Runners[Machines];

// In a runner: its ends of its pipes.
int RunnerInputs = -1;
int RunnerResults = -1;

// In a runner: the code of the program and of the libraries a run goes
// through. A fork leaves out the page tables of mappings the runner never
// wrote to, so without this each run would fault every page of code it
// executes in again, one by one.
struct Range {
  void* start;
  size_t size;
};
std::vector<Range> Code;

struct RunResult {
  int status;
  rusage usage;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "drivers' answers fuzz: %s\n", what.c_str());
  std::abort();
}

// Loads the library at path. Given the name the tool loads it by, also
// loads it by that name, which the dynamic loader then adds to the
// library's names: a run's own load by that name finds it at once, without
// the search and the allocation that a first load by it costs.
void Preload(const std::string& path, const char* name = nullptr) {
  for (const char* each : {path.c_str(), name}) {
    if (each != nullptr && dlopen(each, RTLD_NOW | RTLD_LOCAL) == nullptr) {
      Fail(std::string("cannot load ") + dlerror());
    }
  }
}

std::string Library(const char* file) {
  return std::string(SIM_LIBS_DIR) + "/" + file;
}

Installed InstalledFor(const fuzz::AnswerInput& input) {
  if (input.vendor == fuzz::Vendor::Amd || (input.vendor == fuzz::Vendor::Nvidia && input.bothChips)) {
    return input.lacksI2cEntry ? AtiWithoutI2c : AtiLibrary;
  }
  return AtiNone;
}

// Inputs that differ only in bits that change nothing (the variant of a
// library that is not installed) share a machine.
size_t MachineOf(const fuzz::AnswerInput& input) {
  return static_cast<size_t>(input.vendor) * 4 + (input.bothChips ? 2 : 0) +
         (InstalledFor(input) == AtiWithoutI2c ? 1 : 0);
}

nlohmann::json Scenario(const fuzz::AnswerInput& input) {
  nlohmann::json scenario = {{"clock", "simulated"}, {"vendor", input.vendor == fuzz::Vendor::Amd ? "amd" : "nvidia"}};
  if (input.vendor == fuzz::Vendor::None) {
    scenario["nvapi"] = {{"gpu_count", 0}};
  }
  if (input.bothChips) {
    scenario["kav"] = {{"chips", {{"0x10DE", 1}, {"0x1002", 1}}}};
  }
  return scenario;
}

// A memory file holding the text, read from its start.
int MemoryFile(const char* name, const std::string& text) {
  const int fd = memfd_create(name, 0);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    Fail(std::string("memory file: ") + std::strerror(errno));
  }
  return fd;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// A child whose run is over and checked: its coverage goes to the parent.
[[noreturn]] void LeaveChild() {
  if (SharedCounters != nullptr) {
    std::memcpy(SharedCounters, fuzz::CoverageCounters().data(), CounterBytes);
  }
  _exit(0);
}

// What the child's end-of-process check needs.
struct ChildRun {
  const fuzz::AnswerInput* input;
  const std::vector<uint8_t>* image;
  int output;
  int log; // the diagnostic log's memory file, -1 when the input writes none
};
ChildRun Child;

// Given the status the run ends with (on_exit's handlers get it).
void CheckAtExit(int status, void* /*unused*/) {
  std::fflush(stdout);
  fuzz::RunRecord record{.update = Child.input->update,
                         .image = *Child.image,
                         .boardVendor = BoardVendor,
                         .exitStatus = status,
                         .output = ReadAll(Child.output),
                         .trace = &sim::TraceLines()};
  std::vector<std::string> problems = fuzz::CheckRun(record);
  if (Child.log >= 0) {
    for (std::string& problem : fuzz::CheckLog(ReadAll(Child.log))) {
      problems.push_back(std::move(problem));
    }
  }
  if (!problems.empty()) {
    for (const std::string& problem : problems) {
      std::fprintf(stderr, "drivers' answers fuzz: %s\n", problem.c_str());
    }
    std::fprintf(stderr, "the run printed:\n%s\n", record.output.c_str());
    std::abort();
  }
  LeaveChild();
}

[[noreturn]] void RunChild(const fuzz::AnswerInput& input, const std::vector<uint8_t>& image) {
  // A crash or a sanitizer report ends the child by its signal, and the
  // parent reports it.
  for (int signal : FuzzerSignals) {
    std::signal(signal, SIG_DFL);
  }
  std::signal(SIGXCPU, SIG_DFL);
  std::signal(SIGALRM, SIG_DFL);
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(nullptr);
  }
  const rlimit processor{RunProcessorSeconds, RunProcessorSeconds + 1};
  if (setrlimit(RLIMIT_CPU, &processor) != 0) {
    Fail(std::string("setrlimit: ") + std::strerror(errno));
  }
  alarm(BlockedRunSeconds);
  if (EmptyRuns) {
    LeaveChild();
  }
  // All the code's pages mapped at once, far cheaper than a fault for each;
  // a kernel without MADV_POPULATE_READ (before Linux 5.14) faults them.
  for (const Range& range : Code) {
    madvise(range.start, range.size, MADV_POPULATE_READ);
  }
  const int output = MemoryFile("stdout", "");
  const int keys = MemoryFile("stdin", KeyInput);
  if (dup2(output, STDOUT_FILENO) < 0 || dup2(keys, STDIN_FILENO) < 0) {
    Fail(std::string("dup2: ") + std::strerror(errno));
  }
  // atipdlxx.dll, when the input installs it, and the scenario are loaded
  // already, by the runner.
  fuzz::FuzzAnswers answers(input.answers);
  sim::SetAnswerSource(&answers);
  // The inputs that ask for it write a log, into a memory file that the
  // tool opens by its name.
  const int log = input.logged ? MemoryFile("log", "") : -1;
  if (log >= 0) {
    setenv("RXFLASH_LOG", ("/proc/self/fd/" + std::to_string(log)).c_str(), 1);
  }
  Child = {&input, &image, output, log};
  on_exit(CheckAtExit, nullptr);

  char program[] = "rxflash";
  char imageName[sizeof ImageName];
  std::memcpy(imageName, ImageName, sizeof ImageName);
  char* arguments[] = {program, imageName, nullptr};
  ConfigureConsole();
  StartDiagnosticLog(2, arguments);
  // The target's private directory is the run's TMPDIR, so the receiver's
  // lock is this run's alone.
  EndRun(RunCommandLine(input.update ? 2 : 1, arguments));
}

// Whole reads and writes on a pipe; false when the other end is gone.
bool ReadFully(int fd, void* buffer, size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = read(fd, at, size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteFully(int fd, const void* buffer, size_t size) {
  const auto* at = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    at += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// One input in the runner: the image file, then a child that runs the flow
// on it; returns how the child ended.
RunResult RunOne(const std::vector<uint8_t>& data) {
  // The counters start from nothing, as the fuzzer's do before an input, so
  // that the child hands back what this input reached (the decoding
  // included) and nothing of earlier ones.
  if (CounterBytes > 0) {
    std::memset(fuzz::CoverageCounters().data(), 0, CounterBytes);
  }
  fuzz::AnswerInput input;
  std::vector<uint8_t> image;
  if (!EmptyRuns) {
    input = fuzz::DecodeAnswerInput(data.data(), data.size());
    image = fuzz::AnswerInputImage(input);
    std::ofstream(ImageName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    Fail(std::string("fork: ") + std::strerror(errno));
  }
  if (child == 0) {
    close(RunnerInputs);
    close(RunnerResults);
    RunChild(input, image);
  }
  RunResult result{};
  while (wait4(child, &result.status, 0, &result.usage) < 0) {
    if (errno != EINTR) {
      Fail(std::string("wait4: ") + std::strerror(errno));
    }
  }
  return result;
}

// The executable mappings of the program, the stand-ins and the board, and
// of the C and C++ libraries, as /proc/self/maps lists them.
std::vector<Range> CodeRanges() {
  std::vector<Range> ranges;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long start = 0;
    unsigned long end = 0;
    char permissions[5] = {};
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &start, &end, permissions, &pathAt) < 3 ||
        permissions[2] != 'x' || pathAt == 0) {
      continue;
    }
    const std::string path = line.substr(static_cast<size_t>(pathAt));
    const bool wanted = path.starts_with(SIM_LIBS_DIR) || path.starts_with(SIM_VARIANTS_DIR) ||
                        path.find("driver_answers_fuzz") != std::string::npos ||
                        path.find("/libc.so") != std::string::npos || path.find("/libstdc++.so") != std::string::npos;
    if (wanted) {
      ranges.push_back({reinterpret_cast<void*>(start), end - start});
    }
  }
  return ranges;
}

// A runner: loads what its runs find installed and the scenario, then runs
// each input it is handed, until the fuzzer closes its end of the pipe or
// ends.
[[noreturn]] void Runner(const fuzz::AnswerInput& machine) {
  // Should the fuzzer end without closing the pipe, the runner goes too.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // libFuzzer's handlers are for the fuzzer's process; an interrupt is the
  // fuzzer's to take (it ends after the input it runs).
  for (int signal : FuzzerSignals) {
    std::signal(signal, SIG_DFL);
  }
  std::signal(SIGINT, SIG_IGN);
  const Installed installed = InstalledFor(machine);
  if (installed == AtiLibrary) {
    Preload(Library("atipdlxx.dll"), "atipdlxx.dll");
  } else if (installed == AtiWithoutI2c) {
    Preload(std::string(SIM_VARIANTS_DIR) + "/ATIDL_WriteAndReadI2CEx/atipdlxx.dll", "atipdlxx.dll");
  }
  std::string error;
  if (!sim::LoadScenarioText(Scenario(machine).dump(), &error)) {
    Fail("scenario: " + error);
  }
  Code = CodeRanges();
  std::vector<uint8_t> data;
  for (uint64_t size = 0; ReadFully(RunnerInputs, &size, sizeof size);) {
    data.resize(size);
    if (!ReadFully(RunnerInputs, data.data(), data.size())) {
      break;
    }
    const RunResult result = RunOne(data);
    if (!WriteFully(RunnerResults, &result, sizeof result)) {
      break;
    }
  }
  _exit(0);
}

// At the fuzzer's exit: each runner sees the end of its input and leaves, and
// is waited for, so that its processor time and its children's count as the
// fuzzer's children's.
void StopRunners() {
  for (const RunnerProcess& runner : Runners) {
    close(runner.inputs);
  }
  for (const RunnerProcess& runner : Runners) {
    int status = 0;
    while (runner.id > 0 && waitpid(runner.id, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void StartRunner(const fuzz::AnswerInput& machine) {
  int inputs[2];
  int results[2];
  if (pipe2(inputs, O_CLOEXEC) != 0 || pipe2(results, O_CLOEXEC) != 0) {
    Fail(std::string("pipe: ") + std::strerror(errno));
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t runner = fork();
  if (runner < 0) {
    Fail(std::string("fork: ") + std::strerror(errno));
  }
  if (runner == 0) {
    // Only the fuzzer holds the other runners' pipes, so that each runner
    // sees the end of its input when the fuzzer closes it.
    for (const RunnerProcess& other : Runners) {
      close(other.inputs);
      close(other.results);
    }
    close(inputs[1]);
    close(results[0]);
    RunnerInputs = inputs[0];
    RunnerResults = results[1];
    Runner(machine);
  }
  Runners[MachineOf(machine)] = {runner, inputs[1], results[0]};
  close(inputs[0]);
  close(results[1]);
}

std::string Seconds(const timeval& user, const timeval& system) {
  const double seconds =
      static_cast<double>(user.tv_sec + system.tv_sec) + static_cast<double>(user.tv_usec + system.tv_usec) / 1e6;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

} // namespace

// The product has no heap: what a run allocates is the harness's, nearly all
// of it the board's trace, a few objects per driver call. Those allocations
// get no stack each, and freed memory is used again at once instead of being
// held back for use-after-free reports (each run is a fresh process anyway).
// The runs are forked before libFuzzer sets its allocation hooks, so the
// allocator itself refuses an allocation of 2048 MB or more, the limit
// libFuzzer would apply (-malloc_limit_mb, by default -rss_limit_mb).
// ASAN_OPTIONS overrides each of these.
extern "C" const char* __asan_default_options() {
  return "malloc_context_size=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0:max_malloc_fill_size=0:"
         "max_allocation_size_mb=2048";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakePathsAbsolute(argc, argv);
  fuzz::EnterPrivateDirectory();
  // The tool loads KAV.DLL from its current directory, the others by name:
  // loaded here once, every run finds them loaded.
  if (symlink(Library("KAV.DLL").c_str(), "KAV.DLL") != 0) {
    Fail(std::string("KAV.DLL: ") + std::strerror(errno));
  }
  char directory[4096];
  if (getcwd(directory, sizeof directory) == nullptr) {
    Fail("getcwd");
  }
  Preload(std::string(directory) + "/KAV.DLL");
  Preload(Library("USER32"), "USER32");
  Preload(Library("nvapi.dll"), "nvapi.dll");
  // The image's digest comes from libcrypto, which the tool loads on first
  // use: loaded here, a run does not map and relocate it again.
  Preload("libcrypto.so.3");
  const char* emptyRuns = std::getenv(EmptyRunsVariable);
  EmptyRuns = emptyRuns != nullptr && std::strcmp(emptyRuns, "1") == 0;
  CounterBytes = fuzz::CoverageCounters().size();
  if (CounterBytes > 0) {
    void* shared = mmap(nullptr, CounterBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
      Fail("mmap");
    }
    SharedCounters = static_cast<uint8_t*>(shared);
  }
  for (fuzz::Vendor vendor : {fuzz::Vendor::Nvidia, fuzz::Vendor::Amd, fuzz::Vendor::None}) {
    for (bool bothChips : {false, true}) {
      for (bool lacksI2cEntry : {false, true}) {
        fuzz::AnswerInput machine;
        machine.vendor = vendor;
        machine.bothChips = bothChips;
        machine.lacksI2cEntry = lacksI2cEntry;
        if (Runners[MachineOf(machine)].id < 0) {
          StartRunner(machine);
        }
      }
    }
  }
  std::atexit(StopRunners);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The header alone says what is installed.
  const RunnerProcess& runner =
      Runners[MachineOf(fuzz::DecodeAnswerInput(data, std::min(size, fuzz::AnswerInputHeader)))];
  const uint64_t length = size;
  RunResult result{};
  if (!WriteFully(runner.inputs, &length, sizeof length) || !WriteFully(runner.inputs, data, size) ||
      !ReadFully(runner.results, &result, sizeof result)) {
    Fail("the runner of the inputs has ended");
  }
  const int status = result.status;
  const std::string used = Seconds(result.usage.ru_utime, result.usage.ru_stime);
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const double seconds = static_cast<double>(result.usage.ru_utime.tv_sec + result.usage.ru_stime.tv_sec);
    if (signal == SIGXCPU || (signal == SIGKILL && seconds >= static_cast<double>(RunProcessorSeconds))) {
      Fail("the run does not end: it ran into its limit of " + std::to_string(RunProcessorSeconds) +
           " s of processor time (wait4 counts " + used + ")");
    }
    if (signal == SIGALRM) {
      Fail("the run does not end: it is still blocked after " + std::to_string(BlockedRunSeconds) +
           " s of wall clock, having used " + used + " of processor time");
    }
    Fail("the run ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ") after " + used +
         " of processor time");
  }
  if (WEXITSTATUS(status) != 0) {
    Fail("the run ended with status " + std::to_string(WEXITSTATUS(status)));
  }
  if (SharedCounters != nullptr) {
    std::memcpy(fuzz::CoverageCounters().data(), SharedCounters, CounterBytes);
  }
  return 0;
}

// Fuzz target over the drivers' answers: one run of the tool's whole flow
// (ConfigureConsole, PrepareBoard, DispatchCommand, as app/main.cpp runs
// them) on the simulated board, whose every answer to the tool (statuses,
// counts, bytes, strings, register values) the input may choose, call by
// call (answer_input.h). After the run it checks what must hold whatever
// the drivers said (run_invariants.h); a broken invariant, a sanitizer
// report or a run that does not end aborts, which the fuzzer keeps as a
// crash.
//
// The tool's state is process-wide and the version query ends the process,
// so each input runs in a child process: the parent (the fuzzer) has the
// stand-in libraries loaded once and forks; the child loads the scenario,
// runs the flow with its standard output in a memory file, and checks the
// run in an end-of-process handler, which runs before the tool's own and
// leaves with _exit. The child's coverage counters go back to the parent
// through a shared mapping, so the fuzzer sees what the run reached.
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/board_preparation.h"
#include "app/command_dispatch.h"
#include "board/board_vendor.h"
#include "fuzz/answer_input.h"
#include "fuzz/coverage_counters.h"
#include "fuzz/fuzz_answers.h"
#include "fuzz/fuzzer_arguments.h"
#include "fuzz/private_directory.h"
#include "fuzz/run_invariants.h"
#include "platform/console.h"
#include "sim/sim_control.h"

// The sanitizers' hook run when they report; libFuzzer sets it in the
// parent (absent in a build without sanitizers).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

constexpr char ImageName[] = "fw.bin";
// Signals on which libFuzzer's handlers, inherited from the parent, would
// take the child for the fuzzer itself.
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

uint8_t* SharedCounters;
size_t CounterBytes;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "drivers' answers fuzz: %s\n", what.c_str());
  std::abort();
}

void Preload(const std::string& path) {
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    Fail(std::string("cannot load ") + dlerror());
  }
}

std::string Library(const char* file) {
  return std::string(SIM_LIBS_DIR) + "/" + file;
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
};
ChildRun Child;

void CheckAtExit() {
  std::fflush(stdout);
  fuzz::RunRecord record{.update = Child.input->update,
                         .image = *Child.image,
                         .boardVendor = BoardVendor,
                         .output = ReadAll(Child.output),
                         .trace = &sim::TraceLines()};
  const std::vector<std::string> problems = fuzz::CheckRun(record);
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
  const int output = MemoryFile("stdout", "");
  const int keys = MemoryFile("stdin", KeyInput);
  if (dup2(output, STDOUT_FILENO) < 0 || dup2(keys, STDIN_FILENO) < 0) {
    Fail(std::string("dup2: ") + std::strerror(errno));
  }
  // atipdlxx.dll is installed on AMD boards, and beside NVIDIA's driver on a
  // machine with both vendors' chips.
  if (input.vendor == fuzz::Vendor::Amd || (input.vendor == fuzz::Vendor::Nvidia && input.bothChips)) {
    Preload(input.lacksI2cEntry ? std::string(SIM_VARIANTS_DIR) + "/ATIDL_WriteAndReadI2CEx/atipdlxx.dll"
                                : Library("atipdlxx.dll"));
  }
  std::string error;
  if (!sim::LoadScenarioText(Scenario(input).dump(), &error)) {
    Fail("scenario: " + error);
  }
  fuzz::FuzzAnswers answers(input.answers);
  sim::SetAnswerSource(&answers);
  Child = {&input, &image, output};
  std::atexit(CheckAtExit);

  char program[] = "rxflash";
  char imageName[sizeof ImageName];
  std::memcpy(imageName, ImageName, sizeof ImageName);
  char* arguments[] = {program, imageName, nullptr};
  ConfigureConsole();
  PrepareBoard();
  std::exit(DispatchCommand(input.update ? 2 : 1, arguments, BoardVendor));
}

} // namespace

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
  Preload(Library("USER32"));
  Preload(Library("nvapi.dll"));
  CounterBytes = fuzz::CoverageCounters().size();
  if (CounterBytes > 0) {
    void* shared = mmap(nullptr, CounterBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
      Fail("mmap");
    }
    SharedCounters = static_cast<uint8_t*>(shared);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::AnswerInput input = fuzz::DecodeAnswerInput(data, size);
  const std::vector<uint8_t> image = fuzz::AnswerInputImage(input);
  std::ofstream(ImageName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    Fail(std::string("fork: ") + std::strerror(errno));
  }
  if (child == 0) {
    RunChild(input, image);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      Fail(std::string("wait4: ") + std::strerror(errno));
    }
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const double processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    char used[64];
    std::snprintf(used, sizeof used, "%.2f s", processorSeconds);
    if (signal == SIGXCPU || (signal == SIGKILL && processorSeconds >= static_cast<double>(RunProcessorSeconds))) {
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

#include "tests/e2e/child_process.h"

#include "tests/e2e/run_limit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace {

class FileDescriptor {
public:
  FileDescriptor(const std::filesystem::path& path, int flags) : Fd(open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
  explicit FileDescriptor(int fd) : Fd(fd) {}
  ~FileDescriptor() {
    Close();
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  void Close() {
    if (Fd >= 0) {
      close(Fd);
      Fd = -1;
    }
  }
  int Fd;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// How often a wait for the child looks at the processor time it used.
constexpr std::chrono::milliseconds LimitLook{500};

// Why the run must end although the child has not: it passed its limit, or
// what it needs outside itself is gone (Invocation::environmentGone).
std::string Abandoned(const RunLimit& limit, const std::function<std::string()>& environmentGone) {
  std::string why = limit.Exceeded();
  if (why.empty() && environmentGone) {
    why = environmentGone();
  }
  return why;
}

// Waits for the child until it ends or must be abandoned; kills it then,
// and says why in hung. The wait sleeps in poll() on a descriptor of the
// child, which wakes the moment it ends.
int AwaitChild(pid_t child, const std::function<std::string()>& environmentGone, std::string& hung) {
  const int childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  const RunLimit limit(child);
  int status = 0;
  while (true) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      break;
    }
    if (childFd >= 0) {
      pollfd ended{.fd = childFd, .events = POLLIN, .revents = 0};
      if (poll(&ended, 1, static_cast<int>(LimitLook.count())) > 0) {
        continue;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    hung = Abandoned(limit, environmentGone);
    if (!hung.empty()) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
  }
  if (childFd >= 0) {
    close(childFd);
  }
  return status;
}

// Frees a posix_spawn_file_actions_t and a posix_spawnattr_t at the end of
// the scope.
class SpawnActions {
public:
  SpawnActions() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attributes);
  }
  ~SpawnActions() {
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
};

// Signal dispositions and mask as a program started from an interactive
// shell has them; in a session of its own when asked.
bool SetSignalsAndSession(posix_spawnattr_t& attributes, bool ownSession) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (ConsoleEvent event :
       {ConsoleEvent::CtrlC, ConsoleEvent::CtrlBreak, ConsoleEvent::Close, ConsoleEvent::Shutdown}) {
    sigaddset(&defaults, EventSignal(event));
  }
  sigset_t none;
  sigemptyset(&none);
  const short flags =
      static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | (ownSession ? POSIX_SPAWN_SETSID : 0));
  return posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
         posix_spawnattr_setsigmask(&attributes, &none) == 0 && posix_spawnattr_setflags(&attributes, flags) == 0;
}

class Child final : public RunningTool {
public:
  // input: the write end of the open standard input, if any.
  Child(pid_t process, const EventDelivery& deliver, FileDescriptor& input,
        const std::function<std::string()>& environmentGone)
      : Pid(process), Deliverer(deliver), Limit(process), Input(input), EnvironmentGone(environmentGone) {}
  pid_t Process() const override {
    return Pid;
  }
  bool Ended() const override {
    return ChildEnded(Pid);
  }
  std::string Exceeded() const override {
    return Abandoned(Limit, EnvironmentGone);
  }
  void Deliver(ConsoleEvent event) override {
    Deliverer(*this, event);
  }
  void EndInput() override {
    Input.Close();
  }

private:
  const pid_t Pid;
  const EventDelivery& Deliverer;
  const RunLimit Limit;
  FileDescriptor& Input;
  const std::function<std::string()>& EnvironmentGone;
};

} // namespace

bool ChildEnded(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child;
}

int EventSignal(ConsoleEvent event) {
  switch (event) {
  case ConsoleEvent::CtrlC:
    return SIGINT;
  case ConsoleEvent::CtrlBreak:
    return SIGQUIT;
  case ConsoleEvent::Close:
    return SIGHUP;
  case ConsoleEvent::Shutdown:
  case ConsoleEvent::SessionEnd:
    return SIGTERM;
  }
  return 0;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& variable : variables) {
      replaced = replaced || name == variable.first;
    }
    if (!replaced) {
      environment.emplace_back(text);
    }
  }
  for (size_t i = 0; i < variables.size(); ++i) {
    bool setAgainLater = false;
    for (size_t later = i + 1; later < variables.size(); ++later) {
      setAgainLater = setAgainLater || variables[later].first == variables[i].first;
    }
    if (!setAgainLater) {
      environment.push_back(variables[i].first + "=" + variables[i].second);
    }
  }
  return environment;
}

Completion RunChild(const std::string& program, std::vector<std::string> arguments,
                    std::vector<std::string> environment, const Invocation& invocation, const EventDelivery& deliver) {
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const std::string workDirectory = invocation.workDirectory.string();

  FileDescriptor input(invocation.input, O_RDONLY);
  FileDescriptor output(invocation.output, O_WRONLY | O_CREAT | O_TRUNC);
  // Appended to, so that it may be a file that another writer (the board's
  // trace) appends to as well, each line where it came.
  FileDescriptor errors(invocation.errors, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
  Completion completion;
  for (const auto& [file, path] : {std::pair{&input, &invocation.input}, std::pair{&output, &invocation.output},
                                   std::pair{&errors, &invocation.errors}}) {
    if (file->Fd < 0) {
      completion.notStarted = "cannot open " + path->string() + " for its standard streams: " + std::strerror(errno);
      return completion;
    }
  }

  // posix_spawn, not fork: the child shares this process's memory until it
  // executes the program, so a large (sanitized) test process is not copied
  // for each run.
  int pipeEnds[2] = {-1, -1};
  if (invocation.inputOpen && pipe2(pipeEnds, O_CLOEXEC) != 0) {
    completion.notStarted = std::string("no pipe for its standard input: ") + std::strerror(errno);
    return completion;
  }
  const FileDescriptor pipeRead(pipeEnds[0]);
  FileDescriptor pipeWrite(pipeEnds[1]);
  const int inputFd = invocation.terminal >= 0 ? invocation.terminal : invocation.inputOpen ? pipeRead.Fd : input.Fd;
  const int outputFd = invocation.terminal < 0 ? output.Fd : invocation.terminal;
  const bool controlling = invocation.terminal >= 0 && invocation.controllingTerminal;
  SpawnActions spawn;
  bool ready = SetSignalsAndSession(spawn.Attributes, controlling) &&
               posix_spawn_file_actions_addchdir_np(&spawn.Actions, workDirectory.c_str()) == 0;
  if (controlling) {
    // Opened anew in the child's own session, the terminal becomes its
    // controlling terminal, and the child its foreground process group.
    const char* name = ttyname(invocation.terminal);
    ready = ready && name != nullptr &&
            posix_spawn_file_actions_addopen(&spawn.Actions, STDIN_FILENO, name, O_RDWR, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&spawn.Actions, STDIN_FILENO, STDOUT_FILENO) == 0;
  } else {
    ready = ready && posix_spawn_file_actions_adddup2(&spawn.Actions, inputFd, STDIN_FILENO) == 0 &&
            posix_spawn_file_actions_adddup2(&spawn.Actions, outputFd, STDOUT_FILENO) == 0;
  }
  pid_t child = -1;
  if (!ready || posix_spawn_file_actions_adddup2(&spawn.Actions, errors.Fd, STDERR_FILENO) != 0) {
    completion.notStarted = "its start could not be prepared (posix_spawn's attributes and file actions)";
    return completion;
  }
  if (const int error =
          posix_spawn(&child, program.c_str(), &spawn.Actions, &spawn.Attributes, argv.data(), envp.data());
      error != 0) {
    completion.notStarted = "posix_spawn of " + program + " failed: " + std::strerror(error);
    return completion;
  }
  if (invocation.whileRunning) {
    Child running(child, deliver, pipeWrite, invocation.environmentGone);
    invocation.whileRunning(running);
  }
  const int status = AwaitChild(child, invocation.environmentGone, completion.hung);
  completion.finished = WIFEXITED(status);
  completion.exitStatus = static_cast<int8_t>(WEXITSTATUS(status));
  completion.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  completion.inputRead = lseek(input.Fd, 0, SEEK_CUR) > 0;
  return completion;
}

} // namespace e2e

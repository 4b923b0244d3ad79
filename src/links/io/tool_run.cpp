// SPDX-License-Identifier: MIT
#include "tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "held_signals.h"
#include "owned_descriptor.h"

namespace {

// The status of a child that could not start the program, as a shell's.
constexpr int not_started = 127;
constexpr std::size_t chunk_size = 65536;

// Only what the tools need: a locale that keeps their messages in the
// form that is parsed, and a search path for anything they start.
constexpr std::array<const char*, 3> tool_environment = {"PATH=/usr/bin:/bin",
                                                         "LC_ALL=C", nullptr};
// The same with coreutils' stdbuf library, which makes the standard
// output and error of a program that uses stdio line-buffered: whole
// lines, in the order written, and none held back until exit.
constexpr const char* stdbuf_library = "/usr/libexec/coreutils/libstdbuf.so";
constexpr std::array<const char*, 6> line_buffered_environment = {
    "PATH=/usr/bin:/bin",
    "LC_ALL=C",
    "LD_PRELOAD=/usr/libexec/coreutils/libstdbuf.so",
    "_STDBUF_O=L",
    "_STDBUF_E=L",
    nullptr};

const char* const* environment_of(const tool_call& call) {
  if (call.line_buffered && access(stdbuf_library, R_OK) == 0)
    return line_buffered_environment.data();
  return tool_environment.data();
}

// The child is killed when the thread that started it ends (and so when
// the program does, even by SIGKILL); where that happened before this
// could be asked for, it goes at once.  The tool starts with no signal
// blocked, whatever the program holds.
void tie_to_parent(pid_t parent) {
  sigset_t none;
  sigemptyset(&none);
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0 ||
      prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
    _exit(not_started);
}

// In the child, after fork: nothing but system calls until exec.
[[noreturn]] void start_child(const tool_call& call, pid_t parent,
                              std::vector<char*>& argv,
                              const char* const* environment, int output) {
  tie_to_parent(parent);
  if (fchdir(call.directory) != 0) _exit(not_started);
  const int input = call.input_file.empty()
                        ? open("/dev/null", O_RDONLY | O_CLOEXEC)
                        : openat(call.directory, call.input_file.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (input < 0 || dup2(input, STDIN_FILENO) < 0 ||
      dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)
    _exit(not_started);
  // execve's declaration predates const.
  // NOLINTBEGIN(*-const-cast)
  execve(call.program.c_str(), argv.data(),
         const_cast<char* const*>(environment));
  // NOLINTEND(*-const-cast)
  _exit(not_started);
}

// Whether `text`, whose last `got` bytes are new, now holds the call's
// stop_at.
bool holds_stop(const tool_call& call, const std::string& text,
                std::size_t got) {
  if (call.stop_at.empty()) return false;
  const std::size_t from =
      text.size() - std::min(text.size(), got + call.stop_at.size());
  return text.find(call.stop_at, from) != std::string::npos;
}

enum class gathered {
  closed,
  reached_stop,
  timed_out,
  output_limit,
  interrupted
};

// Whether `child` is stopped (SIGSTOP, SIGTSTP, a tracer), without
// reaping or waiting: WNOWAIT leaves its state to be asked again.
bool is_stopped(pid_t child) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(child), &info,
             WSTOPPED | WCONTINUED | WNOHANG | WNOWAIT) != 0)
    return false;
  return info.si_pid == child &&
         (info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED);
}

// The time a run has used, against its limit.  It is counted in waits of
// at most a slice each, and a wait counts no longer than it was to last
// (with a little room for scheduling), nor at all where it ends with the
// child stopped: so the time this program or the tool spent stopped
// (SIGSTOP, a terminal's ^Z) is not the tool's, and cannot end its run.
class run_clock {
 public:
  run_clock(std::chrono::milliseconds limit, pid_t child)
      : limit_(std::max(limit, std::chrono::milliseconds{0})), child_(child) {}

  // How long the next wait may last, in milliseconds: a slice, or less
  // where less is left.  It starts the wait.
  int next_wait() {
    asked_ = std::min(slice, limit_ - used_);
    started_ = std::chrono::steady_clock::now();
    return static_cast<int>(asked_.count());
  }

  // Counts the wait that next_wait started.
  void count() {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_);
    if (!is_stopped(child_)) used_ += std::min(waited, asked_ + room);
    used_ = std::min(used_, limit_);
  }

  bool used_up() const { return used_ >= limit_; }
  std::chrono::milliseconds used() const { return used_; }

 private:
  static constexpr std::chrono::milliseconds slice{100};
  static constexpr std::chrono::milliseconds room{20};
  std::chrono::milliseconds limit_;
  pid_t child_;
  std::chrono::milliseconds used_{0};
  std::chrono::milliseconds asked_{0};
  std::chrono::steady_clock::time_point started_{};
};

// Reads the child's output until it closes it, holds stop_at, the time is
// up, the output passes the limit, or a held signal arrives (on `stop`,
// or never where it is -1).
gathered gather(int output, int stop, const tool_call& call, run_clock& clock,
                std::string& text) {
  std::array<char, chunk_size> chunk{};
  for (;;) {
    if (clock.used_up()) return gathered::timed_out;
    std::array<pollfd, 2> ready{{{output, POLLIN, 0}, {stop, POLLIN, 0}}};
    const int polled = poll(ready.data(), ready.size(), clock.next_wait());
    clock.count();
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return gathered::timed_out;
    if (polled == 0) continue;
    if (ready[1].revents != 0) return gathered::interrupted;
    const ssize_t got = read(output, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return gathered::closed;
    const std::size_t room =
        call.most_output - std::min(call.most_output, text.size());
    const std::size_t kept = std::min(room, static_cast<std::size_t>(got));
    text.append(chunk.data(), kept);
    if (holds_stop(call, text, kept)) return gathered::reached_stop;
    if (static_cast<std::size_t>(got) > room) return gathered::output_limit;
  }
}

}  // namespace

tool_result run_tool(const tool_call& call) {
  tool_result result;
  std::vector<std::string> words{call.program};
  words.insert(words.end(), call.arguments.begin(), call.arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const char* const* environment = environment_of(call);
  // The descriptor that says a held signal arrived.
  const owned_descriptor watch(held_signal_descriptor());
  if (held_signal_arrived(watch.get())) {
    result.interrupted = true;
    return result;
  }
  std::array<int, 2> pipe_ends{};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    result.error = std::strerror(errno);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return result;
  }
  if (child == 0) start_child(call, parent, argv, environment, pipe_ends[1]);
  close(pipe_ends[1]);
  run_clock clock(call.limit, child);
  const gathered end =
      gather(pipe_ends[0], watch.get(), call, clock, result.output);
  close(pipe_ends[0]);
  result.used = clock.used();
  result.stopped = end == gathered::reached_stop;
  result.finished = end == gathered::closed || result.stopped;
  result.truncated = end == gathered::output_limit;
  result.interrupted = end == gathered::interrupted;
  if (!result.finished || result.stopped) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (result.finished && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (result.finished && result.status == not_started && result.output.empty())
    result.error = "could not be started";
  return result;
}

// Child processes on POSIX systems: posix_spawn with the three standard streams on pipes.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  // Closing the child's input first lets a child that reads to the end of its input see that end
  // before Wait blocks on it. The read ends are closed only after the child is reaped.
  ~PosixChild() override {
    CloseInput();
    Wait();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  long ReadOutput(char* buf, std::size_t len) override { return ReadFrom(out_, buf, len); }
  long ReadErrors(char* buf, std::size_t len) override { return ReadFrom(err_, buf, len); }
  void CloseInput() override {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  int Wait() override {
    // Reaps once; later calls answer the stored status.
    if (status_ != kRunning) return status_;
    int raw = 0;
    pid_t r;
    do r = waitpid(pid_, &raw, 0);
    while (r < 0 && errno == EINTR);
    // An exit code is kept as it is, and a death by signal becomes 128 plus its number (SIGKILL,
    // 9, gives 137). Any other outcome, or a failed wait, gives -1.
    status_ = r != pid_ ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    return status_;
  }

 private:
  static constexpr int kRunning = -2;
  // Retries a read cut by a signal. A result of 0 is the end of the stream, and a negative one is
  // an error with errno set.
  static long ReadFrom(int fd, char* buf, std::size_t len) {
    ssize_t n;
    do n = read(fd, buf, len);
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
  }
  pid_t pid_;
  int in_, out_, err_;
  int status_ = kRunning;
};

void CloseBoth(int p[2]) {
  if (p[0] >= 0) close(p[0]);
  if (p[1] >= 0) close(p[1]);
}

}  // namespace

std::unique_ptr<ChildProcess> StartChildProcess(const std::string& program, const std::vector<std::string>& args,
                                                std::string* error) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // All six ends are close-on-exec, so the child keeps only what the dup2 actions place on 0, 1
  // and 2. When a pipe2 fails, the ends already made are closed.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    CloseBoth(in);
    CloseBoth(out);
    CloseBoth(err);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The program is taken as a path, not searched in PATH, and runs with this process's
  // environment.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends at once, so a read of the output reaches its end when the
  // child exits instead of waiting on the parent's own copy.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    *error = std::strerror(rc);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return nullptr;
  }
  return std::make_unique<PosixChild>(pid, in[1], out[0], err[0]);
}

std::string OwnProgramPath() {
  char buf[4096];
  // Linux's link to the running executable; the result is an empty string when the link cannot be
  // read.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Reads and drops standard input until its end, or until an error other than EINTR.
void WaitForStandardInputEnd() {
  char buf[256];
  for (;;) {
    const ssize_t n = read(0, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

}  // namespace platform

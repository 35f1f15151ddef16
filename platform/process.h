// A child process of this program, with its standard streams on pipes: how one command drives
// several copies of itself (upgrade-cli send with several adapters: one process per adapter,
// so that no adapter's worker shares the process-wide transmission state with another's).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;  // waits for the child if it still runs

  // Blocking reads of the child's standard output and standard error: the bytes read, 0 at
  // their end (the child closed it or ended), -1 on an error. Each may be read by its own
  // thread.
  virtual long ReadOutput(char* buf, std::size_t len) = 0;
  virtual long ReadErrors(char* buf, std::size_t len) = 0;
  // Ends the child's standard input: a child that watches it takes that as Stop.
  virtual void CloseInput() = 0;
  // Waits until the child ends: its exit status, 128 + the signal's number for a child ended by
  // a signal (POSIX), or -1 when it cannot be told.
  virtual int Wait() = 0;
};

// Starts `program` (a UTF-8 path) with `args` (argv[1...]), its standard input, output and
// error on pipes, nothing else inherited. nullptr with the system's reason in *error when it
// cannot be started.
std::unique_ptr<ChildProcess> StartChildProcess(const std::string& program, const std::vector<std::string>& args,
                                                std::string* error);

// The running program's own file (UTF-8), for starting copies of it; "" when it cannot be told.
std::string OwnProgramPath();

// Blocks until this process's standard input ends (EOF or an error), then returns: a worker
// process's way of hearing its parent's Stop, and its parent's end.
void WaitForStandardInputEnd();

}  // namespace platform

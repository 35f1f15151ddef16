// The mark of a program sending on an adapter, so that two senders on one host never send on
// the same adapter at once. Held while sending; the system frees it when the process ends,
// however it ends (Linux: an abstract-namespace Unix stream socket bound to a name made from
// the adapter's, per network namespace, and listening so that its holder can be asked for;
// Windows: a named kernel mutex in the Global namespace).
// Never waited on.
#pragma once

#include <memory>
#include <string>

namespace platform {

class AdapterSendLock {
 public:
  virtual ~AdapterSendLock() = default;  // lets go of the mark
};

enum class SendLockStatus { Held, Busy, Failed };

// Who holds a mark, as far as the system tells it (Linux: the holder's socket credentials, or
// for a name bound by a program that does not listen on it, the process whose descriptor it
// is, where /proc lets this process see it; Windows: never known).
struct SendLockHolder {
  bool known = false;
  long pid = 0;
  std::string user;     // the user's name, or its number where the system has no name for it
  std::string program;  // the program's name as the system shows it (Linux: /proc/PID/comm)
};

// Takes the mark of adapter `name` (platform::AdapterInfo::name). Held: *out owns it. Busy:
// another process (or another holder in this one) has it, and *holder (when given) says who.
SendLockStatus TryLockAdapterForSending(const std::string& name, std::unique_ptr<AdapterSendLock>* out,
                                        SendLockHolder* holder = nullptr);

}  // namespace platform

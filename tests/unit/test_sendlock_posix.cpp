// Who holds a sending mark: a holder or a squatter in another process, under another user,
// asked by this process (root) or by a third process of yet another user. The names are this
// test's own (with its process id), so that parallel runs do not meet.
#include <gtest/gtest.h>

#include <pwd.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>

#include "platform/sendlock.h"

namespace {

constexpr uid_t kHolderUid = 65534, kProberUid = 65533;

std::string NameOf(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

bool BecomeUser(uid_t uid) { return setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0; }

// A process that takes the mark of `adapter` (listening, as a sender does) or only binds its
// name (a squatter), as `uid`, under the program name `comm`, and keeps it until released.
class OtherProcess {
 public:
  OtherProcess(const std::string& adapter, bool squat, uid_t uid, const char* comm) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      prctl(PR_SET_NAME, comm);
      char ok = BecomeUser(uid) && (squat ? Squat(adapter) : Hold(adapter)) ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char c;
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    held_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
  }
  ~OtherProcess() {
    if (pid_ <= 0) return;
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

 private:
  static bool Hold(const std::string& adapter) {
    static std::unique_ptr<platform::AdapterSendLock> lock;
    return platform::TryLockAdapterForSending(adapter, &lock) == platform::SendLockStatus::Held;
  }
  // The mark's name bound by a stream socket that never listens.
  static bool Squat(const std::string& adapter) {
    const std::string key = "upgrade-tool/send/" + adapter;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    key.copy(addr.sun_path + 1, key.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr),
                           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size())) == 0;
  }
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

struct Answer {
  platform::SendLockStatus status = platform::SendLockStatus::Failed;
  platform::SendLockHolder holder;
};

Answer Ask(const std::string& adapter) {
  Answer a;
  std::unique_ptr<platform::AdapterSendLock> lock;
  a.status = platform::TryLockAdapterForSending(adapter, &lock, &a.holder);
  return a;
}

// The same question from a process of user `uid`, its answer carried back as one line.
Answer AskAs(uid_t uid, const std::string& adapter) {
  Answer a;
  int out[2];
  if (pipe(out) != 0) return a;
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::ostringstream line;
    if (BecomeUser(uid)) {
      const Answer mine = Ask(adapter);
      line << static_cast<int>(mine.status) << ' ' << mine.holder.known << ' ' << mine.holder.pid << ' '
           << (mine.holder.user.empty() ? "-" : mine.holder.user) << ' '
           << (mine.holder.program.empty() ? "-" : mine.holder.program);
    }
    const std::string text = line.str();
    _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  std::istringstream in(text);
  int status = 0;
  if (in >> status >> a.holder.known >> a.holder.pid >> a.holder.user >> a.holder.program) {
    a.status = static_cast<platform::SendLockStatus>(status);
    if (a.holder.user == "-") a.holder.user.clear();
    if (a.holder.program == "-") a.holder.program.clear();
  }
  return a;
}

TEST(SendLockHolder, AHolderInThisProcessIsNamed) {
  const std::string adapter = "holder-self-" + std::to_string(getpid());
  std::unique_ptr<platform::AdapterSendLock> mine;
  ASSERT_EQ(platform::TryLockAdapterForSending(adapter, &mine), platform::SendLockStatus::Held);
  const Answer a = Ask(adapter);
  EXPECT_EQ(a.status, platform::SendLockStatus::Busy);
  EXPECT_TRUE(a.holder.known);
  EXPECT_EQ(a.holder.pid, getpid());
  EXPECT_EQ(a.holder.user, NameOf(geteuid()));
  // Asking again is answered the same (each question leaves the holder's queue one longer).
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask(adapter).holder.pid, getpid());
  mine.reset();
  const Answer freed = Ask(adapter);
  EXPECT_EQ(freed.status, platform::SendLockStatus::Held);
  EXPECT_FALSE(freed.holder.known);
}

TEST(SendLockHolder, OtherUsersHoldersAndSquattersAreNamedWhereTheSystemTells) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the holders as other users";
  const struct {
    const char* what;
    bool squat;
    bool askAsOtherUser;
    bool known;
  } rows[] = {
      {"a holder, asked by root", false, false, true},
      {"a holder, asked by a third user (its credentials tell)", false, true, true},
      {"a squatter, asked by root (its descriptors tell)", true, false, true},
      {"a squatter, asked by a third user (nothing tells)", true, true, false},
  };
  int row = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string adapter = "holder-" + std::to_string(getpid()) + "-" + std::to_string(row++);
    OtherProcess other(adapter, r.squat, kHolderUid, r.squat ? "mark-squatter" : "mark-holder");
    ASSERT_TRUE(other.held());
    const Answer a = r.askAsOtherUser ? AskAs(kProberUid, adapter) : Ask(adapter);
    EXPECT_EQ(a.status, platform::SendLockStatus::Busy);
    EXPECT_EQ(a.holder.known, r.known);
    if (r.known) {
      EXPECT_EQ(a.holder.pid, other.pid());
      EXPECT_EQ(a.holder.user, NameOf(kHolderUid));
      EXPECT_EQ(a.holder.program, r.squat ? "mark-squatter" : "mark-holder");
    } else {
      EXPECT_EQ(a.holder.pid, 0);
      EXPECT_TRUE(a.holder.user.empty());
      EXPECT_TRUE(a.holder.program.empty());
    }
  }
}

}  // namespace

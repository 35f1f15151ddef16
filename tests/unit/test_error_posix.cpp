// errno to cause on POSIX: the table against the codes' meanings, the text against the C
// library's own, and the file refusals provoked for real.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/error.h"
#include "platform/openfile.h"
#include "platform/socket.h"

namespace {

using platform::ErrorCause;

// Each code goes through ErrorFromCode on its own; the code and the C library's text come back
// unchanged whatever the cause, and a code the table does not list, such as 12345, falls to Other.
TEST(PosixErrorTable, CodesMapToTheirCauses) {
  const struct {
    int code;
    ErrorCause cause;
  } rows[] = {
      {ENOENT, ErrorCause::NotFound},          {ENOTDIR, ErrorCause::NotFound},
      {EACCES, ErrorCause::PermissionDenied},  {EPERM, ErrorCause::PermissionDenied},
      {EROFS, ErrorCause::PermissionDenied},   {EADDRINUSE, ErrorCause::InUse},
      {EADDRNOTAVAIL, ErrorCause::AddressUnavailable},
      {ENOSPC, ErrorCause::NoSpace},           {EDQUOT, ErrorCause::NoSpace},
      {ENETDOWN, ErrorCause::NetworkDown},     {ENETUNREACH, ErrorCause::NetworkDown},
      {EHOSTUNREACH, ErrorCause::NetworkDown}, {ENODEV, ErrorCause::NetworkDown},
      {EISDIR, ErrorCause::NotRegular},        {EINVAL, ErrorCause::Other},
      {EIO, ErrorCause::Other},                {EMFILE, ErrorCause::Other},
      {EBADF, ErrorCause::Other},              {12345, ErrorCause::Other},
  };
  for (const auto& r : rows) {
    const platform::SystemError e = platform::ErrorFromCode(r.code);
    EXPECT_EQ(e.cause, r.cause) << r.code;
    EXPECT_EQ(e.code, r.code);
    EXPECT_EQ(e.text, std::string(std::strerror(r.code))) << r.code;
  }
}

// Gives each test an empty folder of its own, named by the process id, and removes it with
// everything in it afterwards.
class PosixRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("upgrade-error-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(PosixRefusalTest, WhatIsNoRegularFileIsToldSo) {
  const std::string fifo = (dir_ / "pipe.bin").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sock = (dir_ / "socket.bin").string();
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr was zero-filled, and at most sizeof sun_path - 1 bytes are copied, so the path always
  // keeps a terminating zero.
  sock.copy(addr.sun_path, sizeof addr.sun_path - 1);
  // The bind puts a socket file at the path, an entry that exists but is no regular file;
  // TearDown's remove_all takes it away with the folder.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const struct {
    std::string path;
    ErrorCause cause;
  } rows[] = {
      {fifo, ErrorCause::NotRegular},         {sock, ErrorCause::NotRegular},
      {"/dev/null", ErrorCause::NotRegular},  {dir_.string(), ErrorCause::NotRegular},
      {(dir_ / "missing.bin").string(), ErrorCause::NotFound},
      {(fifo + "/below.bin"), ErrorCause::NotFound},  // a part of the path is no folder
  };
  // Every row must be refused, and the cause is read straight after the refusal, before any other
  // call can set errno.
  for (const auto& r : rows) {
    ASSERT_EQ(platform::OpenFileForReading(r.path.c_str()), nullptr) << r.path;
    EXPECT_EQ(platform::LastSystemError().cause, r.cause) << r.path;
  }
  close(s);
}

// A refusal's cause holds for its own code only: the next failure with another code is told
// by that code.
TEST_F(PosixRefusalTest, ARefusalDoesNotColourTheNextFailure) {
  const std::string fifo = (dir_ / "pipe.bin").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(platform::OpenFileForReading(fifo.c_str()), nullptr);
  ASSERT_EQ(platform::LastSystemError().cause, ErrorCause::NotRegular);
  // A plain open rather than the platform layer: LastSystemError must tell the cause of whatever
  // call failed last, not keep the fifo's NotRegular.
  ASSERT_LT(open((dir_ / "missing").c_str(), O_RDONLY), 0);
  EXPECT_EQ(platform::LastSystemError().cause, ErrorCause::NotFound);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Every write to /dev/full fails with ENOSPC, so this one-byte write provokes NoSpace without
  // filling a disk.
  ASSERT_LT(write(full, "x", 1), 0);
  EXPECT_EQ(platform::LastSystemError().cause, ErrorCause::NoSpace);
  close(full);
}

// A file its reader may not read: as another user when this test runs as root.
TEST_F(PosixRefusalTest, AFileWithoutPermissionIsToldSo) {
  const std::string secret = (dir_ / "secret.bin").string();
  std::ofstream(secret) << "firmware";
  ASSERT_EQ(chmod(secret.c_str(), 0000), 0);
  // The answer is also the child's exit status below: 0 the expected refusal, 1 the file opened, 2
  // another cause.
  auto attempt = [&]() -> int {
    std::FILE* f = platform::OpenFileForReading(secret.c_str());
    if (f != nullptr) {
      std::fclose(f);
      return 1;
    }
    return platform::LastSystemError().cause == ErrorCause::PermissionDenied ? 0 : 2;
  };
  // A user other than root is held to the 0000 mode, so the refusal can be checked in this
  // process.
  if (geteuid() != 0) {
    EXPECT_EQ(attempt(), 0);
    return;
  }
  // Root reads past the mode bits, so the attempt runs in a child under another user id; the
  // folder is opened to others so that user reaches the file itself rather than being stopped at
  // the folder.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first because once the user id is dropped the process may no longer change
    // its group; exit status 3 tells that no switch was possible.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // _exit ends the child without running the parent's exit handlers or flushing its output
    // buffers a second time.
    _exit(attempt());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it opened, 2: another cause, 3: no other user";
}

// Socket failures whose cause the situation names (Wine, unlike Windows, binds an address it
// does not hold, so these rows are Linux's).
TEST(PosixSocketError, SocketFailuresAreToldByCause) {
  const struct {
    const char* what;
    // Captureless lambdas convert to this plain function pointer.
    int (*provoke)(platform::Socket s);
    ErrorCause cause;
  } rows[] = {
      {"a membership on an interface that does not exist",
       [](platform::Socket s) {
         return platform::JoinMulticastGroupOnIndex(s, platform::InetAddr("224.0.0.119"), 999999);
       },
       ErrorCause::NetworkDown},
      // A documentation address (TEST-NET-1) that no machine holds.
      {"a bind of an address not held here",
       [](platform::Socket s) { return platform::BindIPv4(s, platform::InetAddr("192.0.2.1"), 0); },
       ErrorCause::AddressUnavailable},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const platform::Socket s = platform::OpenUdpSocket();
    ASSERT_NE(s, platform::kInvalidSocket);
    ASSERT_EQ(r.provoke(s), -1);
    // The socket is closed before the error is read: the failure's cause must outlast a later call
    // that succeeds.
    platform::CloseSocket(s);
    const platform::SystemError e = platform::LastSocketError();
    EXPECT_EQ(e.cause, r.cause) << e.text;
    EXPECT_EQ(e.text, std::string(std::strerror(e.code)));
  }
}

}  // namespace

// The system's failures as causes, on every system: each row provokes a failure through the
// platform layer in this process and names the cause the situation itself implies.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/openfile.h"
#include "platform/socket.h"

namespace {

class ErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::uint8_t major = 0, minor = 0;
    ASSERT_EQ(platform::SocketStartup(2, 2, &major, &minor), 0);
  }
  void TearDown() override { platform::SocketCleanup(); }
};

// Binds a first socket to some free port of 127.0.0.1 without SO_REUSEADDR and a second one to
// the same port: the second bind fails. Answers the second bind's answer; both sockets closed.
int BindTwice() {
  const std::uint32_t loopback = platform::InetAddr("127.0.0.1");
  for (unsigned port = 20000 + static_cast<unsigned>(std::random_device{}() % 20000); port < 65000; port += 7) {
    const platform::Socket first = platform::OpenUdpSocket();
    if (first == platform::kInvalidSocket) return 0;
    if (platform::BindIPv4(first, loopback, platform::HostToNet16(static_cast<std::uint16_t>(port))) != 0) {
      platform::CloseSocket(first);
      continue;
    }
    const platform::Socket second = platform::OpenUdpSocket();
    const int r = platform::BindIPv4(second, loopback, platform::HostToNet16(static_cast<std::uint16_t>(port)));
    // Calls that succeed, and a file call that fails, between the failure and its reading.
    platform::CloseSocket(second);
    platform::CloseSocket(first);
    std::FILE* f = platform::OpenFileForReading("no-such-folder-here/no-such-file.bin");
    if (f != nullptr) std::fclose(f);
    return r;
  }
  return 0;
}

TEST_F(ErrorTest, SocketFailuresAreToldByCause) {
  const struct {
    const char* what;
    std::function<int()> provoke;
    platform::ErrorCause cause;
  } rows[] = {
      {"a second bind of one port", BindTwice, platform::ErrorCause::InUse},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(r.provoke(), -1);
    const platform::SystemError e = platform::LastSocketError();
    EXPECT_EQ(e.cause, r.cause) << e.code << " " << e.text;
    EXPECT_NE(e.code, 0);
    // The code and text are the system's own for the code.
    const platform::SystemError again = platform::ErrorFromCode(e.code);
    EXPECT_EQ(again.cause, r.cause);
    EXPECT_EQ(again.text, e.text);
    EXPECT_FALSE(e.text.empty());
  }
}

TEST_F(ErrorTest, ASocketFailureIsTheFailingThreadsOwn) {
  ASSERT_EQ(BindTwice(), -1);
  platform::SystemError seenElsewhere;
  std::thread([&] { seenElsewhere = platform::LastSocketError(); }).join();
  EXPECT_EQ(seenElsewhere.cause, platform::ErrorCause::None);
  EXPECT_EQ(seenElsewhere.code, 0);
  EXPECT_EQ(platform::LastSocketError().cause, platform::ErrorCause::InUse);
}

TEST_F(ErrorTest, RefusedFilesAreToldByCause) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("upgrade-error-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir / "folder.bin");
  const struct {
    std::string path;
    platform::ErrorCause cause;
  } rows[] = {
      {(dir / "missing.bin").string(), platform::ErrorCause::NotFound},
      {(dir / "no-folder" / "missing.bin").string(), platform::ErrorCause::NotFound},
      {(dir / "folder.bin").string(), platform::ErrorCause::NotRegular},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    std::FILE* f = platform::OpenFileForReading(r.path.c_str());
    ASSERT_EQ(f, nullptr);
    const platform::SystemError e = platform::LastSystemError();
    EXPECT_EQ(e.cause, r.cause) << e.code << " " << e.text;
    EXPECT_NE(e.code, 0);
    EXPECT_FALSE(e.text.empty());
  }
  std::filesystem::remove_all(dir);
}

TEST(ErrorNames, EachCauseHasItsName) {
  const struct {
    platform::ErrorCause cause;
    const char* name;
  } rows[] = {
      {platform::ErrorCause::None, ""},
      {platform::ErrorCause::NotFound, "no such file"},
      {platform::ErrorCause::PermissionDenied, "permission denied"},
      {platform::ErrorCause::InUse, "address in use"},
      {platform::ErrorCause::AddressUnavailable, "address not available"},
      {platform::ErrorCause::NoSpace, "no space left"},
      {platform::ErrorCause::NetworkDown, "network down"},
      {platform::ErrorCause::NotRegular, "not a regular file"},
      {platform::ErrorCause::Other, "system error"},
  };
  for (const auto& r : rows) EXPECT_STREQ(platform::CauseName(r.cause), r.name);
}

TEST(ErrorNames, NoCodeIsNoError) {
  const platform::SystemError e = platform::ErrorFromCode(0);
  EXPECT_EQ(e.cause, platform::ErrorCause::None);
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(e.text.empty());
}

}  // namespace

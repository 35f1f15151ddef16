// The adapter's model through sd-device, with udev's records made by the test (a private
// mount namespace with its own /run, as root): read through libsystemd, through a library
// that is missing and one that has no sd-device (no model: the adapter is its name), and in
// the adapter list's descriptions. The expected models are the records' own lines.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "platform/posix/udev_model.h"

namespace {

TEST(UdevModel, TheRecordsModelIsTakenDatabaseNameFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a private /run";
  void* lib = dlopen(platform::kSystemdLibrary, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) GTEST_SKIP() << "no " << platform::kSystemdLibrary;
  dlclose(lib);
  std::vector<platform::AdapterInfo> adapters;
  platform::ListAdapters(adapters);
  if (adapters.empty()) GTEST_SKIP() << "no adapter here";
  const platform::AdapterInfo& adapter = adapters.front();
  const struct {
    const char* record;  // udev's database file of the device; nullptr: none
    const char* model;
  } rows[] = {
      {"I:1\nE:ID_MODEL=Plain Model\nE:ID_MODEL_FROM_DATABASE=Test NIC 9000 Ethernet\n", "Test NIC 9000 Ethernet"},
      {"I:1\nE:ID_MODEL_FROM_DATABASE=Test NIC 9000 Ethernet\nE:ID_MODEL=Plain Model\n", "Test NIC 9000 Ethernet"},
      {"I:1\nE:ID_MODEL=Plain Model\n", "Plain Model"},
      {"I:1\nE:ID_VENDOR=Nobody\nE:ID_NET_NAME=lo\n", ""},
      {nullptr, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.record == nullptr ? "(no record)" : r.record);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      // A /run of this process's own, holding only the record.
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 || mkdir("/run/udev", 0755) != 0 ||
          mkdir("/run/udev/data", 0755) != 0)
        _exit(3);
      if (r.record != nullptr) std::ofstream("/run/udev/data/n" + std::to_string(adapter.index)) << r.record;
      std::vector<platform::AdapterInfo> now;
      platform::ListAdapters(now);
      std::string description = "(gone)";
      for (const auto& a : now)
        if (a.name == adapter.name) description = a.description;
      const std::string answer = "[" + platform::UdevModel(adapter.index) + "][" +
                                 platform::UdevModel(adapter.index, "libupgrade-no-such-library.so.0") + "][" +
                                 platform::UdevModel(adapter.index, "libc.so.6") + "][" + description + "]";
      _exit(write(out[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 4);
    }
    close(out[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no private mount namespace here";
    const std::string model = r.model;
    EXPECT_EQ(got, "[" + model + "][][][" + (model.empty() ? adapter.name : adapter.name + " " + model) + "]");
  }
}

}  // namespace

// Which settings of an interface drop datagrams from an address of this host, and the advice
// given: a table of settings read from a stand-in for /proc/sys. The expected drops follow
// what the kernel did in the test segment (tests/e2e/devsim_local.sh tries the same table
// against the kernel itself).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "tools/devsim/localsource.h"

namespace {

struct Settings {
  long acceptLocalIf, acceptLocalAll, rpIf, rpAll;
};

devsim::SettingReader Reader(const std::string& iface, const Settings& s) {
  const std::string conf = "/proc/sys/net/ipv4/conf/";
  std::map<std::string, long> files = {{conf + iface + "/accept_local", s.acceptLocalIf},
                                       {conf + "all/accept_local", s.acceptLocalAll},
                                       {conf + iface + "/rp_filter", s.rpIf},
                                       {conf + "all/rp_filter", s.rpAll}};
  return [files](const std::string& path) -> std::optional<long> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

TEST(LocalSource, AdviceNamesEverySettingThatDrops) {
  struct Row {
    Settings s;
    const char* advice;
  };
  const Row rows[] = {
      {{1, 0, 0, 0}, ""},
      {{0, 1, 0, 0}, ""},  // .all's accept_local is enough
      {{0, 0, 0, 0}, "set net.ipv4.conf.eth1.accept_local=1 (sysctl -w)"},
      {{1, 0, 1, 0}, "set net.ipv4.conf.eth1.rp_filter=0 (sysctl -w)"},
      {{1, 0, 2, 0}, "set net.ipv4.conf.eth1.rp_filter=0 (sysctl -w)"},
      {{1, 0, 0, 1}, "set net.ipv4.conf.all.rp_filter=0 (sysctl -w)"},
      {{1, 0, 0, 2}, "set net.ipv4.conf.all.rp_filter=0 (sysctl -w)"},
      {{0, 0, 1, 2},
       "set net.ipv4.conf.eth1.accept_local=1 and net.ipv4.conf.eth1.rp_filter=0 and "
       "net.ipv4.conf.all.rp_filter=0 (sysctl -w)"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(devsim::LocalSourceAdvice("eth1", Reader("eth1", r.s)), r.advice)
        << r.s.acceptLocalIf << r.s.acceptLocalAll << r.s.rpIf << r.s.rpAll;
}

TEST(LocalSource, NothingSaidWhereTheSettingsCannotBeRead) {
  // Another system (no /proc/sys), another interface's files, a name that is no interface.
  const auto none = [](const std::string&) -> std::optional<long> { return std::nullopt; };
  EXPECT_EQ(devsim::LocalSourceAdvice("eth1", none), "");
  EXPECT_EQ(devsim::LocalSourceAdvice("eth2", Reader("eth1", {0, 0, 1, 1})), "");
  for (const char* name : {"", ".", "..", "../all", "a/b"})
    EXPECT_EQ(devsim::LocalSourceAdvice(name, Reader(name, {0, 0, 1, 1})), "") << name;
}

}  // namespace

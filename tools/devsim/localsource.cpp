#include "tools/devsim/localsource.h"

#include <fstream>

namespace devsim {

std::optional<long> ReadSettingFile(const std::string& path) {
  std::ifstream in(path);
  long value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

std::string LocalSourceAdvice(const std::string& iface, const SettingReader& read) {
  // An interface name cannot hold a slash or be a dot folder: nothing else is looked up.
  if (iface.empty() || iface == "." || iface == ".." || iface.find('/') != std::string::npos) return {};
  const std::string conf = "/proc/sys/net/ipv4/conf/";
  const std::optional<long> localIf = read(conf + iface + "/accept_local");
  const std::optional<long> localAll = read(conf + "all/accept_local");
  const std::optional<long> rpIf = read(conf + iface + "/rp_filter");
  const std::optional<long> rpAll = read(conf + "all/rp_filter");
  if (!localIf || !localAll || !rpIf || !rpAll) return {};
  std::string advice;
  const auto add = [&advice](const std::string& setting) { advice += (advice.empty() ? "" : " and ") + setting; };
  // accept_local: either setting turns it on.
  if (*localIf == 0 && *localAll == 0) add("net.ipv4.conf." + iface + ".accept_local=1");
  // rp_filter: the larger of the two counts, and any filtering (strict 1 or loose 2) drops
  // them, so both must be 0.
  if (*rpIf != 0) add("net.ipv4.conf." + iface + ".rp_filter=0");
  if (*rpAll != 0) add("net.ipv4.conf.all.rp_filter=0");
  return advice.empty() ? advice : "set " + advice + " (sysctl -w)";
}

}  // namespace devsim

// Whether an interface drops datagrams whose source is an address of this host: the case of a
// sender and a simulated device on one machine, joined by a cable, a bridge or a veth pair.
//
// Linux drops a datagram that arrives with one of the host's own addresses as its source (a
// "martian") unless accept_local is on for the interface (net.ipv4.conf.IF.accept_local or
// .all.accept_local) and no reverse-path filter is on: rp_filter, the larger of .all's and
// IF's, must be 0 (strict 1 and loose 2 both drop them; measured on Linux 6.18 in the test
// segment, tests/e2e/devsim_local.sh). The settings are read from /proc/sys; where they
// cannot be read (another system) nothing is said.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace devsim {

// Reads one whole number from a file; nothing when the file cannot be read or holds none.
using SettingReader = std::function<std::optional<long>(const std::string& path)>;

// The reader of the real /proc/sys files.
std::optional<long> ReadSettingFile(const std::string& path);

// The settings that would drop a local source's datagrams on `iface`, as one piece of advice
// ("set net.ipv4.conf.v1.accept_local=1 (sysctl -w)"); empty when they let them in or cannot
// be read.
std::string LocalSourceAdvice(const std::string& iface, const SettingReader& read = ReadSettingFile);

}  // namespace devsim

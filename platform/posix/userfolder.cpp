// The operator's own folder on POSIX systems (see platform/userfolder.h).
#include "platform/userfolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

bool Absolute(const char* path) { return path && path[0] == '/'; }

// The home folder: $HOME when it is an absolute path, else the user database's entry.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (Absolute(home)) return home;
  if (const passwd* pw = getpwuid(geteuid()); pw && Absolute(pw->pw_dir)) return pw->pw_dir;
  return {};
}

std::string Reason(int code) { return std::strerror(code); }

}  // namespace

std::string UserFolderPath(std::string* why) {
  // A relative XDG_CONFIG_HOME is not a valid one and is ignored, as the base-directory rules
  // say; an empty one counts as unset.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (Absolute(config)) {
    base = config;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) {
      if (why) *why = "no home folder is known";
      return {};
    }
    base = home + "/.config";
  }
  // Without closing or doubled separators ("/" alone stays the root).
  std::string path;
  for (char c : base + "/upgrade-tool")
    if (c != '/' || path.empty() || path.back() != '/') path += c;
  return path;
}

bool EnterUserFolder(std::string* folder, std::string* why) {
  const std::string path = UserFolderPath(why);
  if (folder) *folder = path;
  if (path.empty()) return false;
  // Each missing folder along the path, as mkdir -p makes them; private to the user, as the
  // configuration folder ought to be. A name that exists already is left as it is: entering
  // the folder below tells whether it is one.
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (why) *why = (slash == std::string::npos ? "" : part + ": ") + Reason(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  if (chdir(path.c_str()) != 0) {
    if (why) *why = Reason(errno);
    return false;
  }
  return true;
}

const char* HelpUserFolder() { return "${XDG_CONFIG_HOME:-~/.config}/upgrade-tool"; }

}  // namespace platform

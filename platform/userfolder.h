// The operator's own folder of the window (upgrade --user-folder): where a menu entry starts
// the window, so that its settings file (ip.bak, kept in the folder the window was started
// from) is the user's own however the program was installed. One backend per system
// (posix/userfolder.cpp, win32/userfolder.cpp):
//   Windows: the known folder LocalAppData of the user running the program, then
//            "\Upgrade Tool" (%LOCALAPPDATA%\Upgrade Tool);
//   POSIX:   $XDG_CONFIG_HOME/upgrade-tool, where XDG_CONFIG_HOME is an absolute path,
//            else ~/.config/upgrade-tool (the home folder from $HOME, else the user database),
//            the folder the desktop entry's start script uses.
#pragma once

#include <string>

namespace platform {

// The folder's path. Empty, with the reason in *why, when it cannot be named.
std::string UserFolderPath(std::string* why);

// Makes the folder (and the missing folders above it) and makes it the current directory.
// True when the current directory is now that folder (*folder then holds its path). False
// with the folder's path (empty when it could not be named) and the reason in *why; the
// current directory is then the one the program had.
bool EnterUserFolder(std::string* folder, std::string* why);

// How --help names the folder on this system.
const char* HelpUserFolder();

}  // namespace platform

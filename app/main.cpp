// The window program: the window host linked in runs the application object. --version and
// --help are answered here, before any window host starts, and so is --user-folder, which
// moves the program into the operator's own folder before the window reads its settings
// there; every other argument is the host's (Qt takes its own, such as -platform). On
// Windows the answer goes to the console the program was started from. Their output is
// checked as the command-line programs check theirs: text that could not be written is
// status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/app.h"
#include "platform/console.h"
#include "platform/userfolder.h"
#include "res/version.h"

int main(int argc, char** argv) {
  // --user-folder, wherever it stands, is taken out of the arguments the host is given.
  bool userFolder = false;
  int kept = argc > 0 ? 1 : 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--user-folder") == 0) userFolder = true;
    else argv[kept++] = argv[i];
  }
  if (kept < argc) argv[kept] = nullptr;
  argc = kept;

  const bool version = argc == 2 && std::strcmp(argv[1], "--version") == 0;
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  // On Windows the window program has no console of its own: the answer goes to the console
  // it was started from (or to the file or pipe its output goes to), with LF line ends.
  if (version || help) platform::UseStartingConsole();
  if (version) {
    platform::WriteText(stdout, res::VersionLine("upgrade") + "\n");
    return platform::FinishOutput("upgrade", 0);
  }
  if (help) {
    platform::WriteText(stdout,
        "The upgrade tool's window: choose the network adapter and the upgrade file, press Start.\n"
        "Usage: upgrade [OPTIONS]\n\n"
        "Options:\n"
        "  -h,--help                   Print this help message and exit\n"
        "  --version                   Display program version information and exit\n"
        "  --user-folder               Start in the user's own folder, made when missing:\n"
        "                              " + std::string(platform::HelpUserFolder()) + "\n"
        "                              (the settings file ip.bak is kept there)\n");
    return platform::FinishOutput("upgrade", 0);
  }
  if (userFolder) {
    // A folder that cannot be made or entered leaves the window in the folder it was started
    // from, as without the option; the settings file's own rules then apply there. The note
    // reaches a terminal the program was started from, and nothing else.
    std::string folder, why;
    if (!platform::EnterUserFolder(&folder, &why))
      platform::WriteText(stderr, "upgrade: the user's folder " + (folder.empty() ? platform::HelpUserFolder() : folder) +
                                      " cannot be used (" + why + "); staying in the current folder\n");
  }
  return platform::AfxWinMain(argc, argv);
}

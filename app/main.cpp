// The window program: the window host linked in runs the application object. --version and
// --help are answered here, before any window host starts; every other argument is the
// host's (Qt takes its own, such as -platform). On Windows the answer goes to the console the
// program was started from. Their output is checked as the command-line
// programs check theirs: text that could not be written is status 1.
#include <cstdio>
#include <cstring>

#include "platform/app.h"
#include "platform/console.h"
#include "res/version.h"

int main(int argc, char** argv) {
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
        "  --version                   Display program version information and exit\n");
    return platform::FinishOutput("upgrade", 0);
  }
  return platform::AfxWinMain(argc, argv);
}

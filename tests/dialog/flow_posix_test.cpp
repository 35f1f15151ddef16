// A named pipe chosen through Open is analysed at once and refused like a file that cannot
// be opened, and a named pipe in the settings file's place is not read: the window never
// waits for a writer.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "flow_support.h"

using namespace flow;

namespace {

class PipeFlowTest : public FlowTestBase {};

TEST_F(PipeFlowTest, ANamedPipeIsRefusedAtOnce) {
  Run([&](HeadlessWindow& w) {
    for (const char* name : {"x.bin", "x.trx"}) {
      const std::string path = dir.Path(name);
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      const auto began = std::chrono::steady_clock::now();
      Choose(w, path);
      EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << name;
      EXPECT_EQ(w.Control(IDC_STATIC_VERSION).text, "Analyse file version failed! Please check your file!") << name;
      EXPECT_FALSE(w.Control(IDC_BTN_START).enabled) << name;
    }
  });
}

// ip.bak a named pipe that no one writes: the window starts as with an unreadable settings
// file (English; where the archive tool must be chosen, the prompt and then the note that the
// settings cannot be kept), and the pipe is still there. Each start runs in a child process
// that an alarm ends should it wait on the pipe.
TEST_F(PipeFlowTest, ASettingsFileThatIsANamedPipeIsNotWaitedFor) {
  const std::string settings = dir.Path("ip.bak");
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  const std::string chosen = dir.Path("WinRAR.exe");
  ScratchFolder::Write(chosen, "x");
  const struct {
    const char* name;
    bool bDefaultThere;
    const char* expected;  // what the child says
  } rows[] = {
      {"archive tool at its usual place", true, "shown 1, language 0, boxes 0\n"},
      {"archive tool chosen", false,
       "shown 1, language 0, boxes 2, Notify, The settings cannot be saved in this folder:\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    dir.FreshRuntime();
    if (!r.bDefaultThere) {
      g_strDefaultRar = dir.Path("not-installed/rar");
      host.AnswerFileDialog(chosen);
    }
    EXPECT_EXIT(
        {
          ExpectingExit();
          alarm(20);  // a start that waits on the pipe ends here, killed by SIGALRM
          bool shown = false;
          int language = -1;
          Run([&](HeadlessWindow& w) {
            shown = true;
            language = w.Control(IDC_COMBO_LANGUAGE).curSel;
            w.PressEscape();
          });
          std::string said = "shown " + std::to_string(shown) + ", language " + std::to_string(language) +
                             ", boxes " + std::to_string(Boxes());
          if (Boxes() == 2) said += ", " + host.MessageBoxes()[0].caption + ", " + host.MessageBoxes()[1].text;
          std::fprintf(stderr, "\n%s\n", said.c_str());
          std::fflush(stderr);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("\n") + r.expected);
    struct stat st;
    ASSERT_EQ(lstat(settings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

}  // namespace

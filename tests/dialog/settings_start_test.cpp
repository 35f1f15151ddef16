// The window's start with a settings file it must not read: one larger than the profile
// bound, or a folder of that name. Each starts as with an unreadable settings file: English,
// no box where the archive tool is at its usual place, else the prompt and the note that the
// settings cannot be kept; and the file is left byte for byte as it was. A file exactly at
// the bound is read (its language, found at its very end, is in force) and written.
#include <filesystem>
#include <string>

#include "flow_support.h"
#include "platform/profile.h"

using namespace flow;

namespace {

constexpr const char kNoteStart[] = "The settings cannot be saved in this folder:\n";

// A settings file of exactly `size` bytes whose last line sets language=1 (a comment pads it).
std::string ChineseSettingsOfSize(std::uint64_t size) {
  const std::string head = "[ip]\r\n; ";
  const std::string tail = "\r\nlanguage=1\r\n";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

class SettingsStartTest : public FlowTestBase {
 protected:
  struct Outcome {
    bool shown = false;
    int language = -1;  // the language box's choice while the window is shown
  };
  Outcome Start() {
    Outcome o;
    dir.FreshRuntime();
    Run([&](HeadlessWindow& w) {
      o.shown = true;
      o.language = w.Control(IDC_COMBO_LANGUAGE).curSel;
      w.PressEscape();
    });
    return o;
  }
  void NoDefault() { g_strDefaultRar = dir.Path("not-installed/rar"); }
};

TEST_F(SettingsStartTest, AFileOverTheBoundOrAFolderStartsAsAnUnreadableFileAndIsLeftAsItIs) {
  const std::string path = dir.Path("ip.bak");
  const std::uint64_t bound = platform::kProfileFileLimit;
  ASSERT_EQ(bound, 64u * 1024u);
  struct Row {
    const char* name;
    std::string bytes;  // empty: a folder
  } rows[] = {
      {"one byte over the bound", ChineseSettingsOfSize(bound + 1)},
      {"65 KiB and one byte", ChineseSettingsOfSize(65 * 1024 + 1)},
      {"1 MiB", ChineseSettingsOfSize(1024 * 1024)},
      {"a folder named ip.bak", ""},
  };
  const std::string chosen = dir.Path("WinRAR.exe");
  ScratchFolder::Write(chosen, "x");
  for (const Row& r : rows) {
    for (const bool bDefaultThere : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (bDefaultThere ? ", archive tool at its usual place" : ", chosen"));
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
      if (r.bytes.empty()) {
        std::filesystem::create_directory(path);
      } else {
        ScratchFolder::Write(path, r.bytes);
      }
      SetUp();  // the usual place again
      if (!bDefaultThere) {
        NoDefault();
        host.AnswerFileDialog(chosen);
      }
      const std::size_t boxesBefore = Boxes();
      const int entriesBefore = dir.Entries();
      const Outcome o = Start();
      EXPECT_TRUE(o.shown);
      EXPECT_EQ(o.language, 0);  // the language=1 at the file's end was not read
      const auto& boxes = host.MessageBoxes();
      if (bDefaultThere) {
        EXPECT_EQ(boxes.size(), boxesBefore);
      } else {
        ASSERT_EQ(boxes.size(), boxesBefore + 2);  // the prompt, then the note
        EXPECT_EQ(boxes[boxesBefore].caption, "Notify");
        EXPECT_EQ(boxes.back().text.rfind(kNoteStart + dir.Dir() + "\n", 0), 0u) << boxes.back().text;
      }
      if (r.bytes.empty()) {
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_TRUE(std::filesystem::is_empty(path));
      } else {
        EXPECT_TRUE(ScratchFolder::Read(path) == r.bytes) << "the file was changed";
      }
      EXPECT_EQ(dir.Entries(), entriesBefore);  // no temporary file left behind
    }
  }
}

TEST_F(SettingsStartTest, AFileExactlyAtTheBoundIsReadAndWritten) {
  const std::string path = dir.Path("ip.bak");
  const std::string bytes = ChineseSettingsOfSize(platform::kProfileFileLimit);
  ASSERT_EQ(bytes.size(), platform::kProfileFileLimit);
  ScratchFolder::Write(path, bytes);
  const Outcome o = Start();
  EXPECT_TRUE(o.shown);
  EXPECT_EQ(o.language, 1);  // read from the file's last line
  EXPECT_TRUE(host.MessageBoxes().empty());
  // The archive tool's usual place and the language were stored after the last key.
  EXPECT_EQ(ScratchFolder::Read(path), bytes + "rar=" + g_strDefaultRar + "\r\n");
}

}  // namespace

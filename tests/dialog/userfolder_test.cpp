// The user's own folder of upgrade --user-folder on POSIX systems: which folder the
// environment names, that it is made (with the folders above it) and entered, and that a
// folder that cannot be made or entered leaves the current directory as it was.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/userfolder.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

// Sets or unsets a variable for one test and puts the old value back afterwards.
class EnvVar {
 public:
  // The old value is copied into old_ before setenv or unsetenv runs, so it is kept even after the
  // environment changes. A nullopt value unsets the variable instead of setting it.
  EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // Runs when the test function returns, including early through a failed ASSERT. It puts the old
  // value back, or unsets the variable when there was none, so no case's HOME or XDG_CONFIG_HOME
  // reaches the next one.
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  // A copy would restore the variable a second time, possibly after a later EnvVar had already
  // changed it.
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  // Only the pointer is stored, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Empty when platform::GetCurrentDirectory reports failure, so the comparison with the expected
// folder then fails instead of reading an unset buffer.
std::string Cwd() {
  char buf[4096];
  return platform::GetCurrentDirectory(buf, sizeof buf) ? buf : "";
}

// "@" in a table text stands for the scratch folder.
std::string At(const std::string& text, const std::string& dir) {
  // Each '@' becomes the whole scratch path; with dir "/tmp/s", "@/h/.config" turns into
  // "/tmp/s/h/.config".
  std::string out;
  for (char c : text) out += c == '@' ? dir : std::string(1, c);
  return out;
}

struct Case {
  const char* id;                   // the test's name
  const char* what;
  std::optional<std::string> xdg;   // XDG_CONFIG_HOME (nullopt: unset)
  std::optional<std::string> home;  // HOME
  std::vector<std::string> dirs;    // folders there before
  std::vector<std::string> files;   // regular files there before (holding "keep")
  const char* folder;               // the folder named
  bool entered;                     // made (when missing) and entered
  // Each of these must exist afterwards as a directory with mode exactly 0700.
  std::vector<std::string> made;    // folders the call makes, private to the user
};

// The XdgClosingSlashes row expects "@/xdg//" to name "@/xdg/upgrade-tool": closing slashes are
// dropped before the folder's name is appended.
const Case kCases[] = {
    {"FirstStart", "first start: HOME's .config and the folder are made", std::nullopt, "@/home one", {}, {},
     "@/home one/.config/upgrade-tool", true, {"@/home one", "@/home one/.config", "@/home one/.config/upgrade-tool"}},
    {"SecondStart", "second start: the folder made before, its file kept", std::nullopt, "@/h", {"@/h/.config/upgrade-tool"},
     {"@/h/.config/upgrade-tool/ip.bak"}, "@/h/.config/upgrade-tool", true, {}},
    {"XdgConfigHome", "XDG_CONFIG_HOME names the base", "@/xdg", "@/h", {}, {}, "@/xdg/upgrade-tool", true,
     {"@/xdg", "@/xdg/upgrade-tool"}},
    {"XdgClosingSlashes", "XDG_CONFIG_HOME with closing slashes", "@/xdg//", "@/h", {"@/xdg"}, {}, "@/xdg/upgrade-tool", true,
     {"@/xdg/upgrade-tool"}},
    {"XdgEmpty", "an empty XDG_CONFIG_HOME counts as unset", "", "@/h", {}, {}, "@/h/.config/upgrade-tool", true,
     {"@/h/.config", "@/h/.config/upgrade-tool"}},
    {"XdgRelative", "a relative XDG_CONFIG_HOME is ignored", "cfg", "@/h", {}, {}, "@/h/.config/upgrade-tool", true,
     {"@/h/.config", "@/h/.config/upgrade-tool"}},
    {"XdgIsAFile", "XDG_CONFIG_HOME is a file: nothing made, not entered", "@/plain", "@/h", {}, {"@/plain"},
     "@/plain/upgrade-tool", false, {}},
    {"FolderNameIsAFile", "the folder's name is a file: kept, not entered", "@/x", "@/h", {"@/x"}, {"@/x/upgrade-tool"},
     "@/x/upgrade-tool", false, {}},
    {"FileAboveTheFolder", "a file above the folder: not entered", std::nullopt, "@/h", {"@/h"}, {"@/h/.config"},
     "@/h/.config/upgrade-tool", false, {}},
};

class UserFolder : public ::testing::TestWithParam<Case> {};

TEST_P(UserFolder, IsNamedMadeAndEntered) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.what);
  ScratchFolder scratch;
  const std::string t = scratch.Dir();
  // The environment is set before any folder is made, and both EnvVar objects outlive every call
  // under test.
  EnvVar xdg("XDG_CONFIG_HOME", c.xdg ? std::optional<std::string>(At(*c.xdg, t)) : std::nullopt);
  EnvVar home("HOME", c.home ? std::optional<std::string>(At(*c.home, t)) : std::nullopt);
  for (const auto& d : c.dirs) fs::create_directories(At(d, t));
  for (const auto& f : c.files) std::ofstream(At(f, t)) << "keep";
  // The test enters its own start folder first, so a call that fails can be shown to have left the
  // current directory unchanged.
  const std::string start = t + "/start";
  fs::create_directory(start);
  ASSERT_EQ(chdir(start.c_str()), 0);

  const std::string want = At(c.folder, t);
  // A placeholder reason detects a call that writes a reason even though it named a folder.
  std::string why = "untouched";
  EXPECT_EQ(platform::UserFolderPath(&why), want);
  EXPECT_EQ(why, "untouched") << "a folder that is named has no reason";

  std::string folder;
  // The folder is filled in even when entering fails, so it is compared with want in both
  // branches.
  const bool entered = platform::EnterUserFolder(&folder, &why);
  EXPECT_EQ(entered, c.entered);
  EXPECT_EQ(folder, want);
  if (c.entered) {
    EXPECT_EQ(Cwd(), want);
    EXPECT_TRUE(fs::is_directory(want));
  } else {
    EXPECT_EQ(Cwd(), start) << "a folder not entered leaves the current directory";
    EXPECT_FALSE(why.empty() || why == "untouched") << "no reason given";
    EXPECT_FALSE(fs::is_directory(want));
  }
  for (const auto& m : c.made) {
    struct stat st{};
    ASSERT_EQ(stat(At(m, t).c_str(), &st), 0) << At(m, t) << " was not made";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 07777 keeps the set-id and sticky bits too, so any of them would also fail the
    // check.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << At(m, t) << " is not private to the user";
  }
  for (const auto& f : c.files) EXPECT_EQ(ScratchFolder::Read(At(f, t)), "keep") << At(f, t) << " changed";
}

// Both print only the row's id: in failure messages and as the instance's name, for example
// Table/UserFolder.IsNamedMadeAndEntered/FirstStart. Ids must therefore be unique and
// alphanumeric.
void PrintTo(const Case& c, std::ostream* os) { *os << c.id; }
std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.id; }
INSTANTIATE_TEST_SUITE_P(Table, UserFolder, ::testing::ValuesIn(kCases), CaseName);

// Without a usable HOME the home folder comes from the user database.
TEST(UserFolderHome, FromTheUserDatabaseWithoutHome) {
  const passwd* pw = getpwuid(geteuid());
  if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/') GTEST_SKIP() << "no home folder in the user database";
  std::string want = pw->pw_dir;
  while (!want.empty() && want.back() == '/') want.pop_back();
  want += "/.config/upgrade-tool";
  // XDG_CONFIG_HOME is unset so that only the HOME fallback is tested.
  EnvVar xdg("XDG_CONFIG_HOME", std::nullopt);
  // An unset, an empty and a relative HOME must each fall back to the user database.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("not/absolute")}) {
    EnvVar home("HOME", value);
    std::string why;
    EXPECT_EQ(platform::UserFolderPath(&why), want) << "HOME=" << value.value_or("(unset)");
  }
}

}  // namespace

// The bash completion of the shell tools, run in bash as bash-completion runs it: the words of
// a command line in, the completions out; and every option a tool's --help names completes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "../support/catalogue_home.h"
#include "../support/fat_tools.h"
#include "../support/program_files.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::Quote;

const std::string Script = std::string(DISKLORE_SOURCE_DIR) + "/tools/disklore-tools.bash";

// The completions of the last of words (as bash splits them) in directory dir, sorted.
std::set<std::string> Complete(const std::string& dir, const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& w : words) array += " " + Quote(w);
  const std::string program = "source " + Quote(Script) + "; COMP_WORDS=(" + array +
                              "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                              "; _disklore_tools " + Quote(words[0]) +
                              "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::string out;
  EXPECT_EQ(Shell("cd " + Quote(dir) + " && bash -c " + Quote(program), &out), 0) << program;
  std::set<std::string> got;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) got.insert(line);
  return got;
}

TEST(Completion, OptionsValuesAndOperandsOfEachTool) {
  const std::string dir = testing_support::MakeTempDir("completion");
  ASSERT_FALSE(dir.empty());
  fs::create_directories(dir + "/images");
  std::ofstream(dir + "/index.img");
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> expected;
  } cases[] = {
      {{"disklore-load", "--re"}, {"--replace"}},
      {{"disklore-load", "--label-from", "="}, {"volume", "name"}},
      {{"disklore-load", "--label-from", "=", "v"}, {"volume"}},
      {{"disklore-load", "i"}, {"images", "index.img"}},  // media: files and directories
      {{"disklore-load", "--home", "i"}, {"images"}},     // a home is a directory
      {{"disklore-load", "--label", "i"}, {}},            // a text of the user's
      {{"disklore-check", "i"}, {"images"}},
      {{"disklore-find", "--c"}, {"--category", "--csv"}},
      {{"disklore-label", "--r"}, {"--rename", "--remove"}},
      {{"/usr/local/bin/disklore-init", "--"}, {"--help", "--version"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Complete(dir, c.words), c.expected) << c.words.back();
  fs::remove_all(dir);
}

TEST(Completion, EveryOptionInAToolsHelpCompletes) {
  for (const char* tool : {"disklore-init", "disklore-check", "disklore-find", "disklore-export",
                           "disklore-label", "disklore-load"}) {
    SCOPED_TRACE(tool);
    std::string help;
    ASSERT_EQ(Shell(Quote(testing_support::ProgramPath(tool)) + " --help", &help), 0);
    const std::set<std::string> offered = Complete("/", {tool, "--"});
    const std::regex option("--[a-z][a-z-]*(=[a-z]+)?");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
         it != std::sregex_iterator(); ++it) {
      std::string name = it->str();
      if (name.find('=') != std::string::npos && offered.count(name)) continue;
      name = name.substr(0, name.find('='));
      bool found = offered.count(name) > 0;
      for (const std::string& o : offered) found = found || o.rfind(name + "=", 0) == 0;
      EXPECT_TRUE(found) << name;
    }
  }
}

}  // namespace
}  // namespace disklore::testing

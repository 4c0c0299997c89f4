#include <gtest/gtest.h>

#include <cstdlib>

#include "env_table.hpp"
#include "selvo/window_title.hpp"

namespace {

const std::string kPersian = "تارنیس";
const std::string kEnglish = "Tarnis";

struct TitleCase {
  const char* what;
  std::map<std::string, std::string> env;
  const std::string& title;
};

TEST(WindowTitle, FollowsLocaleAndLanguageRules) {
  const TitleCase cases[] = {
      {"LANG only", {{"LANG", "fa_IR.UTF-8"}}, kPersian},
      {"empty LC_ALL skipped", {{"LC_ALL", ""}, {"LC_MESSAGES", "fa_IR"}, {"LANG", "en_US.UTF-8"}}, kPersian},
      {"blank LC_ALL skipped", {{"LC_ALL", " \t"}, {"LANG", "fa"}}, kPersian},
      {"LC_ALL before LANG", {{"LC_ALL", "en_US"}, {"LANG", "fa_IR"}}, kEnglish},
      {"C.UTF-8 ignores LANGUAGE", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "fa"}}, kEnglish},
      {"POSIX ignores LANGUAGE", {{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, kEnglish},
      {"C trimmed", {{"LANG", " C "}, {"LANGUAGE", "fa"}}, kEnglish},
      {"C trimmed of Unicode space", {{"LANG", "\u2003C\u00a0"}, {"LANGUAGE", "fa"}}, kEnglish},
      {"small c is no C locale", {{"LANG", "c"}, {"LANGUAGE", "fa"}}, kPersian},
      {"small c alone", {{"LANG", "c"}}, kEnglish},
      {"no locale, LANGUAGE ignored", {{"LANGUAGE", "fa"}}, kEnglish},
      {"blank locale, LANGUAGE ignored", {{"LANG", "  "}, {"LANGUAGE", "fa"}}, kEnglish},
      {"LANGUAGE decides", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa"}}, kPersian},
      {"first usable piece", {{"LANG", "de_DE"}, {"LANGUAGE", " : fa_IR:en"}}, kPersian},
      {"only the first piece", {{"LANG", "fa_IR"}, {"LANGUAGE", "en:fa"}}, kEnglish},
      {"leading colon", {{"LANG", "en_US"}, {"LANGUAGE", ":fa"}}, kPersian},
      {"lone colon", {{"LANG", "fa"}, {"LANGUAGE", ":"}}, kPersian},
      {"colons and blanks", {{"LANG", "en"}, {"LANGUAGE", " : :"}}, kEnglish},
      {"FA_ir", {{"LANG", "FA_ir"}}, kPersian},
      {"Fas@latin", {{"LANG", "Fas@latin"}}, kPersian},
      {"PES", {{"LANG", "PES"}}, kPersian},
      {"prs-AF", {{"LANG", "prs-AF"}}, kPersian},
      {"per.UTF-8", {{"LANG", "per.UTF-8"}}, kPersian},
      {"far_XX", {{"LANG", "far_XX"}}, kEnglish},
      {"f", {{"LANG", "f"}}, kEnglish},
      {"fa1", {{"LANG", "fa1"}}, kEnglish},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selvo::locale_window_title(env_table(c.env)), c.title) << c.what;
  }
}

// The program's own reader: a value that is not UTF-8 counts as unset.
TEST(WindowTitle, ProcessEnvironmentSkipsValuesThatAreNotUtf8) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  ::setenv("LC_ALL", "\xff\xfe", 1);
  ::setenv("LANG", "fa_IR.UTF-8", 1);
  const auto env = selvo::process_env();
  EXPECT_EQ(env("LC_ALL"), std::nullopt);
  EXPECT_EQ(env("LANG"), "fa_IR.UTF-8");
  EXPECT_EQ(selvo::locale_window_title(env), kPersian);
  ::unsetenv("LC_ALL");
  ::unsetenv("LANG");
}

}  // namespace

// Which text the tools write, by the locale: UTF-8 in a UTF-8 locale, code page 437 outside
// one, a locale that is not installed judged by its name.
#include <filesystem>

#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extract_count;
using testing_support::lines::extracting;
using testing_support::lines::extraction_done;
using testing_support::lines::inserting;

using testing_support::corvain;
using testing_support::Locale;
using testing_support::tamsel;

class LocaleRule : public testing_support::Scratch {};

TEST_F(LocaleRule, CodePage437OutsideUtf8Locales) {
  SKIP_FOR_WINDOWS_TOOLS("the text follows the code page, not the locale");
  write("source", "abc");
  struct Cp437Case {
    const std::string& program;
    std::vector<std::string> arguments;
    std::string out;
  };
  const std::vector<Cp437Case> cases{
      {.program = corvain,
       .arguments = {"source", "block", "0", "1"},
       .out = extracting + testing_support::lines::extraction_done_cp437},
      {.program = corvain,
       .arguments = {"source", "block", "0", "z"},
       .out = testing_support::lines::no_value_cp437(extract_count)},
      {.program = tamsel,
       .arguments = {"target", "source", "0"},
       .out = inserting + testing_support::lines::insertion_done_cp437},
  };
  for (const Cp437Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(run_args(c.program, c.arguments, Locale::c).out, c.out);
  }
}

// The same table holds for the static Linux build: its C library (musl) takes every name as
// a UTF-8 locale, installed or not, so the tool judges every name there as it judges an
// uninstalled one here, and no name at all gives code page 437 as the C locale does. An
// installed UTF-8 locale is UTF-8 here whatever its name; there, its name decides.
TEST_F(LocaleRule, UninstalledLocaleIsJudgedByItsName) {
  SKIP_FOR_WINDOWS_TOOLS("the text follows the code page, not the locale");
  write("source", "abc");
  struct LocaleCase {
    std::vector<std::string> environment;
    std::string completion;
  };
  const std::string& utf8 = extraction_done;
  const std::string& cp437 = testing_support::lines::extraction_done_cp437;
  std::vector<LocaleCase> cases{
      {.environment = {"LC_ALL=es_ES.UTF-8"}, .completion = utf8},
      {.environment = {"LANG=xx_XX.utf8"}, .completion = utf8},
      {.environment = {"LC_CTYPE=xx_XX.Utf-8", "LANG=yy_YY.ISO-8859-1"}, .completion = utf8},
      {.environment = {"LC_ALL=xx_XX.ISO-8859-1", "LANG=xx_XX.UTF-8"}, .completion = cp437},
      {.environment = {"LC_ALL=xx_XX.UTF-8", "LC_CTYPE=C"}, .completion = utf8},
      {.environment = {"LC_ALL=", "LANG=xx_XX.utf8"}, .completion = utf8},
      {.environment = {"LANG=xx_XX"}, .completion = cp437},
      {.environment = {}, .completion = cp437},
  };
  // An installed UTF-8 locale whose name doesn't say so: the C library's own C.UTF-8, installed
  // again under a name of the test's.
  const std::filesystem::path installed = "/usr/lib/locale/C.utf8";
  if (std::filesystem::is_directory(installed)) {
    std::filesystem::create_directory(path("locales"));
    std::filesystem::copy(installed, path("locales/plain"),
                          std::filesystem::copy_options::recursive);
    cases.push_back({.environment = {"LOCPATH=" + path("locales"), "LC_ALL=plain"},
                     .completion = testing_support::static_tools ? cp437 : utf8});
  }
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    testing_support::Invocation invocation = in_folder({"source", "block", "0", "1"});
    invocation.locale = Locale::unset;
    invocation.environment = c.environment;
    EXPECT_EQ(testing_support::run(corvain, invocation).out, extracting + c.completion);
  }
}

}  // namespace

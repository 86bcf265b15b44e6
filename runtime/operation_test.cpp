#include "runtime/operation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "runtime/log.h"
#include "runtime/options.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

std::string g_trace;
void close_a() { g_trace += "a"; }
void close_b() { g_trace += "b"; }
void close_c() { g_trace += "c"; }

int g_resets = 0;
StateReset g_counting_reset([] { ++g_resets; });

TEST(OperationScope, ClosersRunOnceNewestFirstOnEveryReturn) {
  // Early and late returns of an entry-like function.
  auto entry = [](bool fail_early) {
    OperationScope operation;
    at_operation_end(close_a);
    at_operation_end(close_b);
    // The first registration keeps its place: the pending list stays a, b and runs backwards as
    // "ba".
    at_operation_end(close_a);  // already pending: still closed once
    if (fail_early) return 1;
    at_operation_end(close_c);
    return 0;
  };
  g_trace.clear();
  EXPECT_EQ(entry(true), 1);
  EXPECT_EQ(g_trace, "ba");
  g_trace.clear();
  EXPECT_EQ(entry(false), 0);
  EXPECT_EQ(g_trace, "cba");
  {
    OperationScope operation;  // nothing registered: nothing runs
  }
  EXPECT_EQ(g_trace, "cba");
}

TEST(OperationScope, EachOperationStartsFresh) {
  TempDir dir;
  std::string path = dir.file("left.log");
  // Scopes in other tests raise the counter too, so only differences from here count.
  int resets_before = g_resets;
  {
    OperationScope first;
    EXPECT_EQ(g_resets, resets_before + 1);
    ASSERT_TRUE(option_set(OptionSet::all, "driver", "first.img"));
    ASSERT_TRUE(option_set(OptionSet::all, "comment", "first.txt"));
    set_quiet(true);
    ASSERT_TRUE(log_open(path.c_str()));
  }
  // Checked before the second scope begins, because its reset also closes a leftover log and would
  // hide a closer that never ran.
  EXPECT_FALSE(log_is_open());
  OperationScope second;
  EXPECT_EQ(g_resets, resets_before + 2);
  EXPECT_STREQ(tool_options().driver, "\\\\.\\pellixusb");
  EXPECT_STREQ(tool_options().comment, "");
  EXPECT_FALSE(quiet());
  EXPECT_FALSE(log_is_open());
}

// The table of process-wide state in operation.h against the sources: every
// variable of the card code at namespace scope (named g_..., as all of them
// are) has its line under its file, and every line names a variable that its
// file declares.
using Variable = std::pair<std::string, std::string>;  // file, name

std::set<Variable> table_entries() {
  const std::string header = read_file(source_path("runtime/operation.h"));
  const size_t begin = header.find("// Process-wide state of the card code");
  const size_t end = header.find("#pragma once");
  std::set<Variable> entries;
  std::string file;
  const std::regex token(R"([a-z]+/[a-z_]+\.cpp|\bg_[a-z0-9_]+)");
  const std::string table = header.substr(begin, end - begin);
  for (std::sregex_iterator it(table.begin(), table.end(), token), last; it != last; ++it) {
    const std::string word = it->str();
    if (word.rfind("g_", 0) == 0) {
      entries.insert({file, word});
    } else {
      file = word;
    }
  }
  return entries;
}

// Declarations that start a line, outside functions: "Type g_name...;".
// Reset hooks (StateReset) hold no state of their own.
std::set<Variable> declared_variables() {
  const std::regex declaration(R"(^(?!using |return )[A-Za-z][^(]*?\b(g_[a-z0-9_]+)\b[^(]*(\(|;|=|\[))");
  std::set<Variable> found;
  for (const char* folder : {"cardformat", "cardaccess", "runtime", "primer", "harvest"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source_path(folder))) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".cpp" ||
          std::regex_search(name, std::regex("_(test|fake|testing|program)\\.cpp$"))) {
        continue;
      }
      std::istringstream lines(read_file(entry.path().string()));
      std::string line;
      std::smatch match;
      while (std::getline(lines, line)) {
        if (line.find("StateReset") != std::string::npos) continue;
        if (std::regex_search(line, match, declaration)) found.insert({std::string(folder) + "/" + name, match[1]});
      }
    }
  }
  return found;
}

TEST(StateTable, ListsEveryVariableOfTheCardCode) {
  const std::set<Variable> listed = table_entries();
  const std::set<Variable> declared = declared_variables();
  ASSERT_FALSE(declared.empty());
  for (const Variable& v : declared) {
    EXPECT_TRUE(listed.count(v)) << v.first << ": " << v.second << " is missing from the table in runtime/operation.h";
  }
  for (const Variable& v : listed) {
    EXPECT_TRUE(declared.count(v)) << v.first << ": the table lists " << v.second
                                   << ", which the file does not declare";
  }
}

}  // namespace

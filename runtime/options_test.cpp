#include "runtime/options.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/operation.h"
#include "runtime/user_port_fake.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ParseU32, BehavesLikeA32BitStrtoulWithBase0) {
  struct Case {
    const char* text;
    uint32_t want;
  } cases[] = {
      {"0x1", 1},
      {"010", 8},
      {"abc", 0},
      {"", 0},
      {"  +12xyz", 12},
      {"09", 0},
      {"0x", 0},
      {"0xg", 0},
      {"0XfF", 255},
      {"4294967295", 0xFFFFFFFFu},
      {"4294967296", 0xFFFFFFFFu},
      {"99999999999999999999999", 0xFFFFFFFFu},
      {"-1", 0xFFFFFFFFu},
      {"-4294967295", 1},
      {"-4294967296", 0xFFFFFFFFu},
      {"-0x10", 0xFFFFFFF0u},
      {"65537", 65537},
      {"\t\n 7", 7},
      {"1 2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_u32(c.text), c.want) << '"' << c.text << '"';
}

TEST(ParseI32, BehavesLikeA32BitStrtolWithBase0) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"0xFFFFFFFF", INT32_MAX},
      {"-1", -1},
      {"0x7fffffff", INT32_MAX},
      {"012", 10},
      {"x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_i32(c.text), c.want) << '"' << c.text << '"';
}

TEST(SplitOptionText, NameValueAndSeparators) {
  struct Case {
    const char* text;
    bool is_option;
    const char* name;
    const char* value;
  } cases[] = {
      {"comment=a=b", true, "comment", "a=b"},
      {"driver~X:", true, "driver", "X:"},
      {"driver = X:", true, "driver ", " X:"},
      {"==~format=ascii", true, "format", "ascii"},
      {"recordoutput=", true, "recordoutput", ""},
      {"=lonely", true, "lonely", ""},
      {"a b=c d", true, "a b", "c d"},
      {"logfile=x.log\nrest", true, "logfile", "x.log\nrest"},
      {"noseparator", false, "", ""},
      {"", false, "", ""},
      {"=~=", false, "", ""},  // separators only: no name
  };
  for (const Case& c : cases) {
    char name[32] = "";
    char value[32] = "";
    ASSERT_EQ(split_option_text(c.text, name, sizeof name, value, sizeof value), c.is_option) << c.text;
    if (!c.is_option) continue;
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
  }
}

// A buffer of 4 holds three characters and the terminator. The cut name does not disturb the
// split: the value still starts behind the "=".
TEST(SplitOptionText, CutsToTheBuffers) {
  char name[4];
  char value[4];
  ASSERT_TRUE(split_option_text("abcdef=123456", name, sizeof name, value, sizeof value));
  EXPECT_STREQ(name, "abc");
  EXPECT_STREQ(value, "123");
}

// The options live in one process-wide record, so without the reset a test would see values left
// by the one before. `o` refers to that record and not to a copy, so it shows what later calls
// store.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_tool_options(); }
  FakeUserPort port;
  ToolOptions& o = tool_options();
};

// Other tests lean on these defaults: an unchanged driver proves that a locked file was not read,
// and an empty recordoutput proves that an argument replaced "harvest.dat".
TEST_F(OptionsTest, DefaultsOfTheTable) {
  EXPECT_STREQ(o.driver, "\\\\.\\pellixusb");
  EXPECT_EQ(o.slot, 0);
  EXPECT_EQ(o.cardsize, 0u);
  EXPECT_EQ(o.prompt, 1);
  EXPECT_STREQ(o.logfile, "");
  EXPECT_STREQ(o.comment, "");
  EXPECT_EQ(o.baudrate, 9600u);
  EXPECT_STREQ(o.parameter, "8N1");
  EXPECT_EQ(o.protocol, 0u);
  EXPECT_EQ(o.timeout, 1000);
  EXPECT_EQ(o.memoryfull, kStopLogger);
  EXPECT_EQ(o.rtscontrol, kRtsRecording);
  EXPECT_STREQ(o.optionoutput, "");
  EXPECT_STREQ(o.commentoutput, "");
  EXPECT_STREQ(o.recordoutput, "harvest.dat");
  EXPECT_EQ(o.format, kFormatBinary);
  EXPECT_EQ(o.filter, kFilterAll);
  EXPECT_EQ(o.errorignore, 0);
}

TEST_F(OptionsTest, ValuesAreStoredByType) {
  ASSERT_TRUE(option_set(OptionSet::all, "slot", "0x1"));
  ASSERT_TRUE(option_set(OptionSet::all, "cardsize", "010"));
  ASSERT_TRUE(option_set(OptionSet::all, "timeout", " 0 "));
  ASSERT_TRUE(option_set(OptionSet::all, "prompt", "65537"));
  ASSERT_TRUE(option_set(OptionSet::all, "baudrate", "-1"));
  ASSERT_TRUE(option_set(OptionSet::all, "parameter", "8N1x"));
  ASSERT_TRUE(option_set(OptionSet::all, "comment", "C:\\My Comments\\card 1.txt"));
  ASSERT_TRUE(option_set(OptionSet::all, "DRIVER", "x"));
  ASSERT_TRUE(option_set(OptionSet::all, "format", "ASCII"));
  ASSERT_TRUE(option_set(OptionSet::all, "filter", "Init_Only"));
  ASSERT_TRUE(option_set(OptionSet::all, "memoryfull", "overwrite_old"));
  ASSERT_TRUE(option_set(OptionSet::all, "rtscontrol", "OUTOFMEMORY"));
  EXPECT_EQ(o.slot, 1);
  EXPECT_EQ(o.cardsize, 8u);
  EXPECT_EQ(o.timeout, 0);
  EXPECT_EQ(o.prompt, 1);
  EXPECT_EQ(o.baudrate, 0xFFFFFFFFu);
  EXPECT_STREQ(o.parameter, "8N1");
  EXPECT_STREQ(o.comment, "C:\\My Comments\\card 1.txt");
  EXPECT_STREQ(o.driver, "x");
  EXPECT_EQ(o.format, kFormatAscii);
  EXPECT_EQ(o.filter, kFilterInitOnly);
  EXPECT_EQ(o.memoryfull, kOverwriteOld);
  EXPECT_EQ(o.rtscontrol, kRtsOutOfMemory);
  EXPECT_TRUE(port.errors.empty());
}

TEST_F(OptionsTest, FileNamesHoldThePathLimitAndLongerOnesAreRefused) {
  const char* names[] = {"driver", "logfile", "comment", "optionoutput", "commentoutput", "recordoutput"};
  const std::string longest(kOptionPathMax, 'd');
  const std::string too_long = longest + "x";
  for (const char* name : names) {
    EXPECT_EQ(option_value_limit(name), kOptionPathMax) << name;
    port.errors.clear();
    ASSERT_TRUE(option_set(OptionSet::all, name, longest.c_str())) << name;
    EXPECT_FALSE(option_set(OptionSet::all, name, too_long.c_str())) << name;
    EXPECT_EQ(port.errors,
              std::vector<std::string>{"\"" + std::string(name) + "\" is too long (max. 4095 characters)"});
  }
  // A refused value leaves the field as it was, whole.
  EXPECT_EQ(o.driver, longest);
  EXPECT_EQ(o.recordoutput, longest);
  EXPECT_EQ(o.slot, 0);  // the field behind was not touched

  // parameter keeps its first three characters, as ever; numbers and
  // keywords have no limit of their own.
  EXPECT_TRUE(option_set(OptionSet::all, "parameter", "8N1x"));
  EXPECT_STREQ(o.parameter, "8N1");
  EXPECT_EQ(option_value_limit("parameter"), SIZE_MAX);
  EXPECT_EQ(option_value_limit("slot"), SIZE_MAX);
}

// The value has to be valid for its option, since a keyword outside the list also returns false
// and would hide whether the name was refused. The empty error list at the end shows that
// option_set() reports a refusal by its result alone; the message comes from whoever read the
// text.
TEST_F(OptionsTest, AcceptedNamesPerProgram) {
  const char* primer_only[] = {"comment", "baudrate", "parameter", "protocol", "timeout", "memoryfull", "rtscontrol"};
  const char* harvest_only[] = {"optionoutput", "commentoutput", "recordoutput", "format", "filter"};
  const char* shared[] = {"driver", "slot", "cardsize", "prompt", "logfile", "errorignore"};
  // Values valid for every option, keywords included.
  auto value_for = [](const char* name) {
    if (!strcmp(name, "memoryfull")) return "stop_logger";
    if (!strcmp(name, "rtscontrol")) return "recording";
    if (!strcmp(name, "format")) return "raw";
    if (!strcmp(name, "filter")) return "all";
    return "1";
  };
  for (const char* n : primer_only) {
    EXPECT_TRUE(option_set(OptionSet::primer, n, value_for(n))) << n;
    EXPECT_FALSE(option_set(OptionSet::harvest, n, value_for(n))) << n;
    EXPECT_TRUE(option_set(OptionSet::all, n, value_for(n))) << n;
  }
  for (const char* n : harvest_only) {
    EXPECT_FALSE(option_set(OptionSet::primer, n, value_for(n))) << n;
    EXPECT_TRUE(option_set(OptionSet::harvest, n, value_for(n))) << n;
    EXPECT_TRUE(option_set(OptionSet::all, n, value_for(n))) << n;
  }
  for (const char* n : shared) {
    EXPECT_TRUE(option_set(OptionSet::primer, n, value_for(n))) << n;
    EXPECT_TRUE(option_set(OptionSet::harvest, n, value_for(n))) << n;
  }
  EXPECT_FALSE(option_set(OptionSet::all, "nosuch", "1"));
  EXPECT_FALSE(option_set(OptionSet::all, "driver ", "1"));  // a blank belongs to the name
  EXPECT_FALSE(option_set(OptionSet::all, "format", "text"));
  EXPECT_FALSE(option_set(OptionSet::all, "format", " ascii"));
  EXPECT_TRUE(option_set(OptionSet::all, "optionfile", ""));
  EXPECT_TRUE(port.errors.empty());
}

class OptionFileTest : public OptionsTest {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir.file(name);
    write_file(path, text);
    return path;
  }
  TempDir dir;
};

TEST_F(OptionFileTest, CommentsEmptyLinesAndLineEnds) {
  std::string path = file("a.ini",
                          "# comment=hash\n"
                          "; comment=semicolon\n"
                          "\n"
                          "driver=card.img\r\n"
                          "comment=note # not a comment\r\n"
                          "recordoutput=last line without end");
  ASSERT_TRUE(option_file_read(OptionSet::all, path.c_str()));
  EXPECT_STREQ(o.driver, "card.img");
  EXPECT_STREQ(o.comment, "note # not a comment");
  EXPECT_STREQ(o.recordoutput, "last line without end");
  EXPECT_TRUE(port.errors.empty());
}

TEST_F(OptionFileTest, FailuresAndTheirMessages) {
  struct Case {
    const char* text;
    std::vector<std::string> errors;  // "@" stands for the file's path
  } cases[] = {
      {"driver=x\nformat=text\n", {"in @, line 2: format=text"}},
      {"driver=x\n driver=y\n", {"in @, line 2:  driver=y"}},
      {" # indented comment\n", {"invalid option \" # indented comment\""}},
      {"   \r\n", {"invalid option \"   \""}},
      {"driver=x\nbaudrate=9600\n", {"in @, line 2: baudrate=9600"}},  // not a harvest option
      {"\n\n#\nfilter=none", {"in @, line 4: filter=none"}},
  };
  for (const Case& c : cases) {
    port.errors.clear();
    std::string path = file("bad.ini", c.text);
    EXPECT_FALSE(option_file_read(OptionSet::harvest, path.c_str())) << c.text;
    std::vector<std::string> want;
    // Taken by value because the table is const, and the path to put in place of "@" is known only
    // once the file is written.
    for (std::string e : c.errors) {
      size_t at = e.find('@');
      if (at != std::string::npos) e.replace(at, 1, path);
      want.push_back(e);
    }
    EXPECT_EQ(port.errors, want) << c.text;
  }
}

TEST_F(OptionFileTest, LinesHoldAFileNameOfThePathLimit) {
  // A line with a file name of the longest length is read whole.
  const std::string longest(kOptionPathMax, 'a');
  std::string path = file("long.ini", "commentoutput=" + longest + "\nformat=ascii\n");
  EXPECT_TRUE(option_file_read(OptionSet::all, path.c_str()));
  EXPECT_EQ(o.commentoutput, longest);
  EXPECT_EQ(o.format, kFormatAscii);
  EXPECT_TRUE(port.errors.empty());

  // The longest line, with either line end or none.
  const std::string longest_line = "driver=" + std::string(kOptionLineMax - 7, 'l');
  for (const char* end : {"\n", "\r\n", ""}) {
    const std::string comment = "# " + std::string(kOptionLineMax - 2, '#') + (end[0] ? end : "\n");
    path = file("longest.ini", comment + longest_line + end);
    port.errors.clear();
    EXPECT_FALSE(option_file_read(OptionSet::all, path.c_str()));  // its name is too long
    EXPECT_EQ(port.errors.at(0), "\"driver\" is too long (max. 4095 characters)");
  }
}

// A line longer than the limit, or with a NUL byte, is refused whole,
// whatever it holds: its tail is never read as an option of its own.
TEST_F(OptionFileTest, OverLongAndNulLinesAreRefusedWhateverTheyHold) {
  const std::string tail = "driver=victim.img\n";
  struct Case {
    const char* what;
    std::string line;
    const char* error;  // after "in <path>, line 2: "
  } cases[] = {
      {"a # comment", "# " + std::string(4125, 'x') + tail, "line longer than 4127 characters"},
      {"a ; comment", "; " + std::string(4125, 'x') + tail, "line longer than 4127 characters"},
      {"trailing blanks", "timeout=100" + std::string(4116, ' ') + tail, "line longer than 4127 characters"},
      {"a text value", "parameter=8N1" + std::string(4114, 'x') + tail, "line longer than 4127 characters"},
      {"one character too many", "#" + std::string(kOptionLineMax, 'x') + "\n", "line longer than 4127 characters"},
      {"a NUL in a value", std::string("recordoutput=a.dat\0", 19) + tail, "NUL byte in the line"},
      {"a NUL in a comment", std::string("# \0", 3) + tail, "NUL byte in the line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_tool_options();
    port.errors.clear();
    std::string path = file("tail.ini", "driver=safe.img\n" + c.line + "prompt=0\n");
    EXPECT_FALSE(option_file_read(OptionSet::all, path.c_str()));
    EXPECT_EQ(port.errors, std::vector<std::string>{"in " + path + ", line 2: " + c.error});
    EXPECT_STREQ(o.driver, "safe.img");
    EXPECT_STREQ(o.recordoutput, "harvest.dat");
    EXPECT_EQ(o.prompt, 1);
  }
}

// A number option takes a whole number only; strtoul's leniency (a word
// read as 0, digits followed by anything) would take a typo for a value.
TEST_F(OptionFileTest, NumberOptionsTakeWholeNumbersOnly) {
  struct Case {
    const char* text;
    bool accepted;
    uint32_t want;
  } cases[] = {
      {"fast", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"10s", false, 0},
      {"0x", false, 0},
      {"09", false, 0},
      {"1 2", false, 0},
      {"9600baud", false, 0},
      {"+", false, 0},
      {"0x1g", false, 0},
      {"12", true, 12},
      {" 12", true, 12},
      {"12 \t", true, 12},
      {"-1", true, 0xFFFFFFFFu},
      {"0x1F", true, 31},
      {"010", true, 8},
      {"99999999999", true, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    uint32_t value = 7;
    EXPECT_EQ(parse_option_number(c.text, &value), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(value, c.accepted ? c.want : 7u) << '"' << c.text << '"';
  }
  for (const char* name : {"slot", "cardsize", "prompt", "baudrate", "protocol", "timeout", "errorignore"}) {
    EXPECT_FALSE(option_set(OptionSet::all, name, "fast")) << name;
  }
  EXPECT_TRUE(port.errors.empty());  // the caller names the option and its value

  std::string a0 = dir.file("primer"), a1 = "baudrate=fast";
  char* argv[] = {a0.data(), a1.data(), nullptr};
  EXPECT_FALSE(program_options(2, argv, OptionSet::primer));
  EXPECT_EQ(port.errors, std::vector<std::string>{"baudrate=fast"});
  EXPECT_EQ(o.baudrate, 9600u);
  port.errors.clear();
  std::string path = file("typo.ini", "timeout=100\ntimeout=1O00\n");
  EXPECT_FALSE(option_file_read(OptionSet::primer, path.c_str()));
  EXPECT_EQ(port.errors, std::vector<std::string>{"in " + path + ", line 2: timeout=1O00"});
  EXPECT_EQ(o.timeout, 100);
}

// A file name with a control character is refused, naming the option; the
// messages show the value with its control characters escaped.
TEST_F(OptionFileTest, FileNamesWithControlCharactersAreRefused) {
  const std::string names[] = {"driver",        "logfile",      "comment",   "optionoutput",
                               "commentoutput", "recordoutput", "optionfile"};
  for (const std::string& name : names) {
    EXPECT_TRUE(option_takes_file_name(name.c_str())) << name;
    for (const char* value : {"out/cons\nline.dat", "a\rb", "tab\there", "bell\x07", "del\x7F", "\x1B[2J"}) {
      port.errors.clear();
      EXPECT_FALSE(option_set(OptionSet::all, name.c_str(), value)) << name << " " << value;
      EXPECT_EQ(port.errors, std::vector<std::string>{"\"" + name + "\" must not hold a control character"});
    }
  }
  EXPECT_STREQ(o.recordoutput, "harvest.dat");
  EXPECT_FALSE(option_takes_file_name("parameter"));
  EXPECT_FALSE(option_takes_file_name("slot"));

  port.errors.clear();
  std::string a0 = dir.file("harvest"), a1 = "recordoutput=out/cons\nline.dat";
  char* argv[] = {a0.data(), a1.data(), nullptr};
  EXPECT_FALSE(program_options(2, argv, OptionSet::harvest));
  EXPECT_EQ(port.errors, (std::vector<std::string>{"\"recordoutput\" must not hold a control character",
                                                   "recordoutput=out/cons\\nline.dat"}));
  port.errors.clear();
  std::string path = file("cr.ini", "logfile=p.log\rERROR: fake\n");
  EXPECT_FALSE(option_file_read(OptionSet::harvest, path.c_str()));
  EXPECT_EQ(port.errors, (std::vector<std::string>{"\"logfile\" must not hold a control character",
                                                   "in " + path + ", line 1: logfile=p.log\\rERROR: fake"}));
}

// An option file that is no regular file is refused at once: a FIFO would
// hold open() until a writer comes, a device would be read for ever.
TEST_F(OptionFileTest, OnlyRegularFilesAreRead) {
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    port.errors.clear();
    EXPECT_FALSE(option_file_read(OptionSet::all, path.c_str())) << path;
    EXPECT_EQ(port.errors, (std::vector<std::string>{"opening file " + path, path + ": not a regular file"}));
  }
  // A FIFO where a start-up file is looked for, beside the program.
  port.errors.clear();
  ASSERT_EQ(mkfifo(dir.file("harvest.ini").c_str(), 0600), 0);
  std::string a0 = dir.file("harvest");
  char* argv[] = {a0.data(), nullptr};
  EXPECT_FALSE(program_options(1, argv, OptionSet::harvest));
  EXPECT_EQ(port.errors.size(), 2u);
}

TEST_F(OptionFileTest, LongArgumentsReachTheOptionWhole) {
  const std::string longest(kOptionPathMax, 'r');
  std::string a0 = dir.file("harvest"), a1 = "recordoutput=" + longest, a2 = "logfile=" + longest + "x";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  EXPECT_FALSE(program_options(3, argv, OptionSet::harvest));
  EXPECT_EQ(o.recordoutput, longest);
  EXPECT_STREQ(o.logfile, "");
  EXPECT_EQ(port.errors,
            (std::vector<std::string>{"\"logfile\" is too long (max. 4095 characters)", "logfile=" + longest + "x"}));
}

TEST_F(OptionFileTest, MissingFileAndEmptyPath) {
  EXPECT_TRUE(option_file_read(OptionSet::all, ""));
  std::string missing = dir.file("missing.ini");
  EXPECT_FALSE(option_file_read(OptionSet::all, missing.c_str()));
  EXPECT_FALSE(option_file_read(OptionSet::all, dir.path().c_str()));  // a folder
  EXPECT_EQ(port.errors, (std::vector<std::string>{"opening file " + missing, missing + ": No such file or directory",
                                                   "opening file " + dir.path(), dir.path() + ": Is a directory"}));
}

// flock() locks belong to the open file, so a second descriptor in the same process is enough to
// play another program. A shared lock conflicts only with an exclusive one, so the first read can
// fail only if the reader asks for exclusive access, and it gives up instead of waiting.
TEST_F(OptionFileTest, LockedWhileReadAndReleasedAfterAFailure) {
  std::string path = file("locked.ini", "driver=x\nbroken\n");
  int other = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
  EXPECT_FALSE(option_file_read(OptionSet::all, path.c_str()));
  EXPECT_EQ(port.errors, std::vector<std::string>{"opening file " + path});
  EXPECT_STREQ(o.driver, "\\\\.\\pellixusb");  // nothing was read
  flock(other, LOCK_UN);

  port.errors.clear();
  EXPECT_FALSE(option_file_read(OptionSet::all, path.c_str()));
  EXPECT_EQ(port.errors, std::vector<std::string>{"invalid option \"broken\""});
  // An exclusive request fails against a lock of either kind, so success here means that the
  // reader left none behind.
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the failed read kept its lock";
  close(other);
}

// A nested file takes effect at the line that names it: it overrides the driver set before that
// line, and the logfile line after it overrides the nested one.
TEST_F(OptionFileTest, NestedFilesApplyInPlace) {
  std::string inner = file("inner.ini", "driver=inner\nlogfile=inner.log\n");
  std::string outer = file("outer.ini", "driver=outer\noptionfile=" + inner + "\nlogfile=outer.log\n");
  ASSERT_TRUE(option_file_read(OptionSet::all, outer.c_str()));
  EXPECT_STREQ(o.driver, "inner");
  EXPECT_STREQ(o.logfile, "outer.log");

  // A failure inside fails the outer file after the inner file's message.
  std::string bad = file("bad.ini", "format=none\n");
  std::string with_bad = file("with_bad.ini", "slot=1\noptionfile=" + bad + "\nslot=2\n");
  EXPECT_FALSE(option_file_read(OptionSet::all, with_bad.c_str()));
  // Lines before the failure stay applied and the reading stops there, so slot keeps 1 and never
  // becomes 2.
  EXPECT_EQ(o.slot, 1);
  EXPECT_EQ(port.errors, (std::vector<std::string>{"in " + bad + ", line 1: format=none",
                                                   "in " + with_bad + ", line 2: optionfile=" + bad}));
}

TEST_F(OptionFileTest, AFileThatIncludesItselfEndsWithAnError) {
  std::string self = file("self.ini", "optionfile=" + dir.file("self.ini") + "\n");
  EXPECT_FALSE(option_file_read(OptionSet::all, self.c_str()));
  EXPECT_EQ(port.errors, (std::vector<std::string>{"option file " + self + " includes itself",
                                                   "in " + self + ", line 1: optionfile=" + self}));

  // Through another file, named by a different path to the same file.
  port.errors.clear();
  std::string a = dir.file("a.ini");
  std::string b = file("b.ini", "optionfile=" + dir.path() + "/./a.ini\n");
  write_file(a, "driver=a\noptionfile=" + b + "\n");
  EXPECT_FALSE(option_file_read(OptionSet::all, a.c_str()));
  // One message for the inclusion itself, then one for the optionfile line in b.ini and one for
  // the line in a.ini. The "/./" in the path shows that the file is recognised by more than its
  // path text.
  ASSERT_EQ(port.errors.size(), 3u);
  EXPECT_EQ(port.errors[0], "option file " + dir.path() + "/./a.ini includes itself");

  // The same file read twice in a row is no recursion.
  port.errors.clear();
  // Only a file that is still being read counts as including itself; the first read of twice.ini
  // has ended when the second begins.
  std::string twice = file("twice.ini", "slot=3\n");
  std::string both = file("both.ini", "optionfile=" + twice + "\noptionfile=" + twice + "\n");
  EXPECT_TRUE(option_file_read(OptionSet::all, both.c_str()));
  EXPECT_TRUE(port.errors.empty());
}

// Option files that each name the next one many times, none naming itself:
// the last would be read exponentially often, and a few kilobytes of them
// could keep a program busy for hours (a fuzzing find). The reading ends
// with an error once one outermost file has led to too many reads.
TEST_F(OptionFileTest, FilesThatNameEachOtherManyTimesEndWithAnError) {
  const char* names[] = {"a.ini", "b.ini", "c.ini", "d.ini"};
  file("d.ini", "slot=7\n");
  // Builds a chain in which a.ini names b.ini, b.ini names c.ini and c.ini names d.ini, ten times
  // each. One line of a.ini therefore costs 1 + 10 + 100 = 111 reads.
  for (int i = 2; i >= 0; --i) {
    std::string text;
    for (int line = 0; line < 10; ++line) text += "optionfile=" + dir.file(names[i + 1]) + "\n";
    file(names[i], text);
  }
  // 1 + 10 + 100 + 1000 reads are needed.
  EXPECT_FALSE(option_file_read(OptionSet::all, dir.file("a.ini").c_str()));
  // The refused read of d.ini gives the first message, and the lines in c.ini, b.ini and a.ini
  // that led to it add one each on the way out.
  ASSERT_EQ(port.errors.size(), 4u);
  EXPECT_EQ(port.errors[0], "too many option files read at " + dir.file("d.ini"));
  // The bound is met in the third line of a.ini (1 + 3 x 111 reads > 256).
  EXPECT_EQ(port.errors[3], "in " + dir.file("a.ini") + ", line 3: optionfile=" + dir.file("b.ini"));
}

// One outer read costs 1 + 200 = 201 reads. Two of them make 402, above the bound of 256, so the
// second succeeds only if the count starts again for each outermost file.
TEST_F(OptionFileTest, RepeatedReadsBelowTheFanOutBoundStillWork) {
  file("inner.ini", "slot=7\n");
  std::string text;
  for (int line = 0; line < 200; ++line) text += "optionfile=" + dir.file("inner.ini") + "\n";
  const std::string outer = file("outer.ini", text);
  // Each outermost read has the whole bound: the second read works too.
  EXPECT_TRUE(option_file_read(OptionSet::all, outer.c_str()));
  EXPECT_TRUE(option_file_read(OptionSet::all, outer.c_str()));
  EXPECT_TRUE(port.errors.empty());
  EXPECT_EQ(o.slot, 7);
}

TEST_F(OptionFileTest, ProgramOptionsStartFromTheDefaults) {
  // The front end's vector: "QXPANEL=1" names the start-up files
  // "QXPANEL=1.ini", both in the current folder, and is no option itself.
  file("QXPANEL=1.ini", "slot=5\n");
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // A value that is not the default, to prove that program_options() resets the record before it
  // reads.
  o.prompt = 7;
  // argv needs writable text, which string literals do not give; the strings must outlive the call
  // because argv only points into them.
  std::string a0 = "QXPANEL=1", a1 = "driver=card.img", a2 = "recordoutput=";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  bool ok = program_options(3, argv, OptionSet::all);
  // The current folder belongs to the whole process, so it is restored before the result is
  // asserted: a failing ASSERT leaves the test at once, and later tests would run in the temporary
  // folder.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(o.prompt, 1);
  EXPECT_EQ(o.slot, 5);
  EXPECT_STREQ(o.driver, "card.img");
  EXPECT_STREQ(o.recordoutput, "");
  EXPECT_TRUE(port.errors.empty());
}

// The desktop front end declares all names once; a console program's entry
// accepts only its own.
TEST_F(OptionFileTest, AHostThatDeclaresAllNamesOpensEveryEntryToThem) {
  std::string a0 = dir.file("primer"), a1 = "format=raw", a2 = "baudrate=19200";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  EXPECT_FALSE(program_options(3, argv, OptionSet::primer));
  // The reading ends at format=raw, so baudrate=19200 is not reached. An argument is reported by
  // its bare text, without the path and line that a file's option gets.
  EXPECT_EQ(port.errors, std::vector<std::string>{"format=raw"});

  port.errors.clear();
  set_host_option_set(OptionSet::all);
  const bool ok = program_options(3, argv, OptionSet::primer);
  // Restored before the ASSERT for the same reason as a changed folder: the declaration is
  // process-wide and would open later tests to all names.
  set_host_option_set(OptionSet::primer);  // the console programs' state again
  ASSERT_TRUE(ok);
  EXPECT_TRUE(port.errors.empty());
  EXPECT_EQ(o.format, kFormatRaw);
  EXPECT_EQ(o.baudrate, 19200u);

  // Any other declaration leaves each entry to its own names.
  EXPECT_FALSE(program_options(3, argv, OptionSet::primer));
}

// No harvest.ini is written, and the exact match of the errors shows that a missing start-up file
// causes no message. Each case ends with slot at 2: the argument before the bad one was applied,
// the one after it was not.
TEST_F(OptionFileTest, ArgumentErrors) {
  struct Case {
    const char* arg;
    const char* error;
  } cases[] = {
      {"baudrate=9600", "baudrate=9600"},
      {"format=text", "format=text"},
      {"driver = X:", "driver = X:"},
      {"help me", "invalid option \"help me\""},
  };
  for (const Case& c : cases) {
    port.errors.clear();
    std::string a0 = dir.file("harvest"), a1 = "slot=2", a2 = c.arg, a3 = "slot=3";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    EXPECT_FALSE(program_options(4, argv, OptionSet::harvest)) << c.arg;
    EXPECT_EQ(port.errors, std::vector<std::string>{c.error});
    EXPECT_EQ(o.slot, 2) << "the reading stops at the first error";
  }
}

}  // namespace

// Fuzz target: the option text splitter, the option file reader with nested
// `optionfile` entries, and the program options (start-up file + arguments).
//
// Input: byte 0 chooses what runs and which program's names are accepted;
// the rest is cut at 0x01 bytes into up to seven pieces, written as the files
// a..g of a private folder. Beside them lie the alias l (a hard link to a),
// s (a symbolic link to b) and the folder d, so that self-inclusion through
// another name and a folder named as an option file are reached. A '/' in
// the input becomes '_', which keeps every named file inside the folder.
//
// After every run: each text field of ToolOptions is terminated inside its
// buffer, keyword codes are from their lists, no file name holds a control
// character, and no descriptor was left open.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/operation.h"
#include "runtime/options.h"
#include "runtime/shown_name.h"
#include "runtime/user_port.h"

namespace {

const char* const kFiles[] = {"a", "b", "c", "d_unused", "e", "f", "g"};
constexpr size_t kMaxFiles = sizeof kFiles / sizeof kFiles[0];

void check_terminated(const char* field, size_t size, const char* name) {
  if (strnlen(field, size) >= size) fuzz_support::finding(name);
}

void check_options() {
  const ToolOptions& o = tool_options();
  check_terminated(o.driver, sizeof o.driver, "driver not terminated");
  check_terminated(o.logfile, sizeof o.logfile, "logfile not terminated");
  check_terminated(o.comment, sizeof o.comment, "comment not terminated");
  check_terminated(o.parameter, sizeof o.parameter, "parameter not terminated");
  check_terminated(o.optionoutput, sizeof o.optionoutput, "optionoutput not terminated");
  check_terminated(o.commentoutput, sizeof o.commentoutput, "commentoutput not terminated");
  check_terminated(o.recordoutput, sizeof o.recordoutput, "recordoutput not terminated");
  if (o.format > 2 || o.filter > 2) fuzz_support::finding("format or filter code outside its list");
  if (o.memoryfull > 1 || (o.rtscontrol != 0 && o.rtscontrol != 2)) {
    fuzz_support::finding("memoryfull or rtscontrol code outside its list");
  }
  for (const char* name : {o.driver, o.logfile, o.comment, o.optionoutput, o.commentoutput, o.recordoutput}) {
    if (has_control_character(name)) fuzz_support::finding("a file name holds a control character");
  }
}

// The splitter with cut buffers: both results terminated inside their
// sizes, the name free of separators, the value a piece of the text.
void split_checked(const std::string& text, int name_size, int value_size) {
  std::vector<char> name(size_t(name_size) + 8, 'X');
  std::vector<char> value(size_t(value_size) + 8, 'X');
  if (!split_option_text(text.c_str(), name.data(), name_size, value.data(), value_size)) {
    if (strpbrk(text.c_str(), "=~") && text.c_str()[strspn(text.c_str(), "=~")] != '\0') {
      fuzz_support::finding("text with a name and a separator refused");
    }
    return;
  }
  if (strnlen(name.data(), size_t(name_size)) >= size_t(name_size)) fuzz_support::finding("name overrun");
  if (strnlen(value.data(), size_t(value_size)) >= size_t(value_size)) fuzz_support::finding("value overrun");
  if (name[size_t(name_size)] != 'X' || value[size_t(value_size)] != 'X') fuzz_support::finding("wrote past the size");
  if ((name_size > 1 && name[0] == '\0') || strpbrk(name.data(), "=~")) fuzz_support::finding("bad name");
  if (text.find(value.data()) == std::string::npos) fuzz_support::finding("value not taken from the text");
}

void remove_files() {
  for (const char* f : kFiles) unlink(f);
  unlink("l");
  unlink("s");
  unlink("fz.ini");
}

std::string g_work;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_work = fuzz_support::make_work_folder("fuzz_options");
  set_user_port(nullptr);  // nothing shown, no key: a prompt that slipped through ends
  mkdir((g_work + "/d").c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_support::WorkFolder in_work(g_work);
  const uint8_t control = data[0];
  std::vector<std::string> pieces = fuzz_support::split_pieces(data + 1, size - 1, 0x01, kMaxFiles);
  for (std::string& piece : pieces) {
    for (char& c : piece) {
      if (c == '/') c = '_';
    }
  }
  const OptionSet sets[] = {OptionSet::primer, OptionSet::harvest, OptionSet::all};
  const OptionSet set = sets[(control >> 2) % 3];

  const int free_before = fuzz_support::lowest_free_descriptor();
  {
    OperationScope operation;
    switch (control & 3) {
      case 0:
        // The splitter alone, with buffers from one byte up.
        for (const std::string& piece : pieces) {
          split_checked(piece, 1 + (control >> 4) % 8, 1 + (control >> 5) % 4);
          split_checked(piece, 128, 128);
        }
        break;
      case 1:
      case 3:
        for (size_t i = 0; i < pieces.size(); ++i) fuzz_support::write_whole_file(kFiles[i], pieces[i]);
        link("a", "l");
        symlink("b", "s");
        option_file_read(set, "a");
        break;
      case 2: {
        // The start-up file fz.ini (the same file beside the program and in
        // the current folder, so read twice), then the last piece's lines
        // as arguments.
        for (size_t i = 0; i < pieces.size(); ++i) fuzz_support::write_whole_file(kFiles[i], pieces[i]);
        link("a", "fz.ini");
        link("a", "l");
        symlink("b", "s");
        std::vector<std::string> args;
        const std::string& last = pieces.back();
        size_t start = 0;
        while (start <= last.size() && args.size() < 16) {
          size_t end = last.find('\n', start);
          if (end == std::string::npos) end = last.size();
          args.push_back(last.substr(start, end - start));
          start = end + 1;
        }
        std::vector<char*> argv;
        char program[] = "fz";
        argv.push_back(program);
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        program_options(int(argv.size() - 1), argv.data(), set);
        break;
      }
    }
    check_options();
  }
  remove_files();
  if (fuzz_support::lowest_free_descriptor() != free_before) fuzz_support::finding("descriptor left open");
  return 0;
}

#include "linecast/linecast_main.h"

#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "cardaccess/serial_port.h"
#include "linecast/line_echo.h"
#include "linecast/line_placeholders.h"
#include "linecast/linecast_settings.h"
#include "runtime/program_entry.h"
#include "runtime/user_port.h"

namespace {

// Every read takes at most 499 characters and the terminating zero; a longer
// line arrives in pieces of 499. One spare byte lets interactive mode turn
// a final LF into CR LF.
constexpr int kReadLimit = 500;
char g_line[kReadLimit + 1];

RunningNumber g_running_number;

void print_usage(const LinecastSettings& current) {
  const LinecastSettings d = linecast_defaults();
  std::printf(
      "\nUSAGE:\n\n"
      "  Automatic mode: LINECAST filename    (each line in file is transmitted)\n"
      "Interactive mode: LINECAST (no args)   (each line entered is transmitted)\n\n\n"
      "INTERFACE PARAMETER (via environment)\n\n"
      "QX_COM         COMx interface             default %d, current %d\n"
      "QX_BAUDRATE    communication baudrate     default %d, current %d\n"
      "QX_PARAMETER   databits, parity, stopbits default %s, current %s\n"
      "QX_LINEDELAY   time in [ms] between lines default %d, currend %d\n\n"
      "No error checking. Baudrate/parameters must be the same on logger device.\n"
      "The device must be in logger mode (RED LED blinks TWICE when inserting card).\n\n",
      static_cast<int>(d.com), static_cast<int>(current.com), static_cast<int>(d.baudrate),
      static_cast<int>(current.baudrate), d.parameter, current.parameter, static_cast<int>(d.linedelay),
      static_cast<int>(current.linedelay));
}

// One byte per write, up to the line's zero byte; write results are not
// looked at (the logger gives no answer anyway).
void send_line(const char* line) {
  for (const char* p = line; *p != '\0'; ++p) port_write(p, 1);
}

// The pieces that automatic mode will send from `file` (read as it reads
// them), which is left at its start again; 0 for a file that is not a
// regular one (a pipe could not be read twice).
uint64_t count_pieces(std::FILE* file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  char piece[kReadLimit];
  uint64_t count = 0;
  while (std::fgets(piece, kReadLimit, file) != nullptr) ++count;
  const bool again = !std::ferror(file) && std::fseek(file, 0, SEEK_SET) == 0;
  std::clearerr(file);
  return again ? count : 0;
}

int automatic_mode(const char* file_name, uint32_t linedelay) {
  // Binary, so that the file's line ends go out unchanged.
  std::FILE* file = std::fopen(file_name, "rb");
  if (file == nullptr) {
    std::printf("error opening %s\n", file_name);
    return 1;
  }
  // Progress in lines; the output goes through the user port, so that the
  // console's progress line is taken away before it.
  const uint64_t total = count_pieces(file);
  uint64_t sent = 0;
  if (total != 0) report_progress(0, total, ProgressUnit::lines);
  int result = 0;
  while (std::fgets(g_line, kReadLimit, file) != nullptr) {
    std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    fill_placeholders(g_line, now, &g_running_number);

    char echo[kEchoSize];
    echo_text(g_line, echo);
    plain_output("%s", echo);

    send_line(g_line);
    if (total != 0) report_progress(++sent < total ? sent : total, total, ProgressUnit::lines);

    int key = 0;
    if (key_poll(&key) && key == kKeyEsc) {
      hide_progress();
      plain_output("user break\n");
      result = 1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(linedelay));
  }
  std::fclose(file);
  return result;
}

int interactive_mode() {
  std::printf("Enter data lines and press RETURN to transmit.\n");
  std::printf("Type EXIT on a single line to abort.\n");
  for (;;) {
    std::printf("> ");
    std::fflush(stdout);
    if (std::fgets(g_line, kReadLimit, stdin) == nullptr) return 0;
    if (strncasecmp(g_line, "EXIT", 4) == 0) return 0;
    if (char* lf = std::strchr(g_line, '\n')) {
      // At most 499 characters were read, so the CR fits in the spare byte.
      std::memmove(lf + 1, lf, std::strlen(lf) + 1);
      *lf = '\r';
    }
    send_line(g_line);
  }
}

}  // namespace

bool linecast_help_word(const char* arg) {
  // The logger's own words, and the ones every Linux program answers; a
  // file of such a name is still sent as ./-h.
  static const char* const kWords[] = {"?", "/?", "/H", "HILFE", "HELP", "-h", "--help"};
  for (const char* word : kWords) {
    if (strcasecmp(arg, word) == 0) return true;
  }
  return false;
}

int linecast_main(int argc, char** argv) {
  print_banner("QUORVEX LINECAST", 1u, 16u);
  const LinecastSettings settings = linecast_settings_from_environment();
  const bool automatic = argc > 1 && argv[1] != nullptr;

  if (automatic && linecast_help_word(argv[1])) {
    print_usage(settings);
    return 0;
  }
  if (automatic && std::strcmp(argv[1], "--version") == 0) return 0;

  // Only COM1 to COM9 have a name; any other number cannot be opened.
  if (!port_open(settings.com, settings.baudrate, settings.parameter)) {
    std::printf("error opening COM%d: %s\n", static_cast<int>(settings.com), port_error());
    return 1;
  }
  // The open raised RTS; it stays low for the rest of the run.
  port_rts(false);

  int result = automatic ? automatic_mode(argv[1], settings.linedelay) : interactive_mode();
  port_close();  // lowers RTS once more
  return result;
}

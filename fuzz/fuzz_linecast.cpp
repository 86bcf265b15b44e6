// Fuzz target: the line transmitter's placeholder filling and echo, alone
// and through the whole program in both modes over a fake serial port.
//
// Input: byte 0 chooses the way in.
//   0  bytes 1-8 a time (seconds since 1970), bytes 9-12 the running
//      number, the rest one line: placeholders are filled in a buffer of
//      exactly the line's size and the echo made into a buffer of exactly
//      its stated size, so that any write past either is caught.
//   1  the rest is a file sent in automatic mode.
//   2  the rest is the console input of interactive mode.
// In modes 1 and 2 what reached the port is compared with the input read
// in the program's pieces of at most 499 characters: each piece up to its
// zero byte, in automatic mode with only '#' characters turned into digits,
// in interactive mode with its first line feed sent as CR LF and the run
// ending at a piece that begins with EXIT.
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cardaccess/serial_fake.h"
#include "cardaccess/serial_port.h"
#include "fuzz/fuzz_support.h"
#include "linecast/line_echo.h"
#include "linecast/line_placeholders.h"
#include "linecast/linecast_main.h"
#include "runtime/user_port.h"

namespace {

constexpr size_t kPieceMax = 499;

// The pieces that reads of at most 499 characters make of `input`.
std::vector<std::string> read_pieces(const std::string& input) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = at;
    while (end < input.size() && end - at < kPieceMax) {
      if (input[end++] == '\n') break;
    }
    pieces.push_back(input.substr(at, end - at));
    at = end;
  }
  return pieces;
}

std::string up_to_zero(const std::string& piece) { return std::string(piece.c_str()); }

void check_echo(const char* line) {
  std::vector<char> out(kEchoSize);
  echo_text(line, out.data());
  size_t n = strnlen(out.data(), kEchoSize);
  if (n >= kEchoSize) fuzz_support::finding("echo not terminated");
  if (n == 0 || out[n - 1] != '\n') fuzz_support::finding("echo without its line feed");
  for (size_t i = 0; i + 1 < n; ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c > 0x7E) fuzz_support::finding("unprintable byte in the echo");
  }
  if (n - 1 > kEchoWidth + 3) fuzz_support::finding("echo too long");
}

void fill_alone(const uint8_t* data, size_t size) {
  if (size < 12) return;
  int64_t seconds;
  uint32_t number_value;
  memcpy(&seconds, data, sizeof seconds);
  memcpy(&number_value, data + 8, sizeof number_value);
  std::string text(reinterpret_cast<const char*>(data + 12), size - 12);
  text = up_to_zero(text);
  if (text.size() > kPieceMax) text.resize(kPieceMax);

  // The program takes the time from the clock, which counts from 1970: a
  // time before it could give a year such as -208, which "%Y" writes with
  // a minus sign in the placeholder's four places. Such times are folded
  // into the clock's range; the years beyond 9999 stay, whose five digits
  // leave "##.##.####" as it is. A time localtime cannot convert leaves
  // the zeroed tm, as in the program.
  if (seconds < 0) seconds = -(seconds + 1);
  std::tm now{};
  time_t t = time_t(seconds);
  localtime_r(&t, &now);

  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  RunningNumber number{number_value};
  fill_placeholders(line.data(), now, &number);
  if (strlen(line.data()) != text.size()) fuzz_support::finding("filling changed the line's length");
  for (size_t i = 0; i < text.size(); ++i) {
    if (line[i] != text[i] && !(text[i] == '#' && isdigit(static_cast<unsigned char>(line[i])))) {
      fuzz_support::finding("filling changed a character that was no '#'");
    }
  }
  // The date and time steps may use up '#' characters of a "######", so the
  // number advances by one at most, and never without one in the input.
  const bool had_number = text.find("######") != std::string::npos;
  if (number.value != number_value && (number.value != number_value + 1u || !had_number)) {
    fuzz_support::finding("running number wrong");
  }
  check_echo(line.data());
}

std::string sent_bytes() { return std::string(fake_serial().written.begin(), fake_serial().written.end()); }

void automatic(const std::string& input) {
  fuzz_support::write_whole_file("in", input);
  reset_fake_serial();
  char program[] = "linecast";
  char file[] = "in";
  char* argv[] = {program, file, nullptr};
  if (linecast_main(2, argv) != 0) fuzz_support::finding("automatic mode failed");
  if (port_is_open()) fuzz_support::finding("port left open");

  std::string expected;
  for (const std::string& piece : read_pieces(input)) expected += up_to_zero(piece);
  const std::string sent = sent_bytes();
  if (sent.size() != expected.size()) fuzz_support::finding("automatic mode sent another length");
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != expected[i] && !(expected[i] == '#' && isdigit(static_cast<unsigned char>(sent[i])))) {
      fuzz_support::finding("automatic mode sent a changed character");
    }
  }
}

void interactive(const std::string& input) {
  fuzz_support::write_whole_file("in", input);
  // A fresh stream: a seek alone could keep bytes of the last run's buffer.
  if (!freopen("in", "rb", stdin)) fuzz_support::finding("cannot redirect standard input");
  reset_fake_serial();
  char program[] = "linecast";
  char* argv[] = {program, nullptr};
  if (linecast_main(1, argv) != 0) fuzz_support::finding("interactive mode failed");
  if (port_is_open()) fuzz_support::finding("port left open");

  std::string expected;
  for (const std::string& raw : read_pieces(input)) {
    if (raw.size() >= 4 && strncasecmp(raw.c_str(), "EXIT", 4) == 0) break;
    std::string piece = raw;
    size_t lf = piece.find('\n');
    if (lf != std::string::npos) piece.insert(lf, "\r");
    expected += up_to_zero(piece);
  }
  if (sent_bytes() != expected) fuzz_support::finding("interactive mode sent other bytes");
}

std::string g_work;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_work = fuzz_support::make_work_folder("fuzz_linecast");
  set_user_port(nullptr);  // nothing shown, no key: a prompt that slipped through ends
  setenv("QX_COM", "1", 1);
  setenv("QX_BAUDRATE", "9600", 1);
  setenv("QX_PARAMETER", "8N1", 1);
  setenv("QX_LINEDELAY", "0", 1);
  set_serial_device(&fake_serial_device());
  // The program's banner, echo and prompts go nowhere.
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    fflush(stdout);
    dup2(null_fd, 1);
    close(null_fd);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_support::WorkFolder in_work(g_work);
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: fill_alone(data + 1, size - 1); break;
    case 1: automatic(rest); break;
    case 2: interactive(rest); break;
  }
  return 0;
}

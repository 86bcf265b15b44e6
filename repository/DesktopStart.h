// The start of a desktop program's main(): the command line is answered on
// the terminal before any window or display is needed (--help, --version,
// an unknown option), and an application object that cannot reach its
// display says "cannot open the display ..." and ends the program with 1
// instead of aborting.
//
//   int main(int argc, char** argv) {
//     return nsKORRepository::RunDesktopProgram<CQXPANELApp>(kCommandLine, argc, argv);
//   }
#pragma once

namespace nsKORRepository {

struct DesktopCommandLine {
  const char* name;  // "qxpanel", as in its messages
  // The --help text: the usage line, what the program does, its options.
  const char* help;
  bool takesFiles;  // arguments that are no options are files to open
};

// -1 when the window is to open; otherwise the exit status once the answer
// is printed: 0 after --help or -h (the help text on standard output) and
// after --help-all (the help and Qt's own options) and after --version
// (the banner), 2 after an unknown option or, for a program
// that takes no files, an argument ("qxpanel: unknown option "-x"" and a
// hint at --help on standard error). The options of Qt itself (-platform,
// -display, -style, ...) pass; "--" ends the options.
int AnswerCommandLine(const DesktopCommandLine& line, int argc, char** argv);

// Watches the construction of the application object, from its own
// construction until Opened(). When the display cannot be opened meanwhile,
// "NAME: cannot open the display ..." goes to standard error and the
// program ends with 1; Qt's own messages of the attempt are dropped then.
// Otherwise they are passed on at Opened().
class DisplayGuard {
 public:
  explicit DisplayGuard(const char* name);
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
  void Opened();
};

template <class App>
int RunDesktopProgram(const DesktopCommandLine& line, int argc, char** argv) {
  const int answered = AnswerCommandLine(line, argc, argv);
  if (answered >= 0) return answered;
  DisplayGuard guard(line.name);
  App app(argc, argv);
  guard.Opened();
  return app.run();
}

}  // namespace nsKORRepository

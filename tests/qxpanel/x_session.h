// A desktop session for end-to-end tests of qxpanel: an X server of its
// own (Xvfb on a free display, no window manager), the program running on
// it, and a user's hands on it through xdotool: keys, typing, clicks, and
// windows found by their titles. The messages of the program's boxes are
// read the way a user copies them: Ctrl+C in the box, then the clipboard.
//
// The server admits only the clients that show its cookie, as a display
// manager's server does; the programs under test run as root or in a
// session of the user who is not root, with its own folders and its copy
// of the cookie.
//
// Every wait is for a condition (a window shown, a file written) with a
// generous time-out, never a fixed pause.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/background_program.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace xsession {

inline bool wait_until(const std::function<bool()>& ready, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The environment of a desktop program on `display`, with its settings in
// <folder>/config and its runtime folder <folder>/runtime (mode 0700, made
// by the caller). The session has no message bus: without the disabled
// address, Qt's D-Bus library would try to start one (and leak the try).
// A test appends what its program needs besides.
inline std::vector<std::pair<std::string, std::string>> session_environment(const std::string& display,
                                                                            const std::string& folder) {
  return {{"DISPLAY", display},
          {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
          {"XDG_CONFIG_HOME", folder + "/config"},
          {"XDG_RUNTIME_DIR", folder + "/runtime"},
          {"QT_QPA_PLATFORM", "xcb"}};
}

// An Xauthority file with one entry: `cookie` as MIT-MAGIC-COOKIE-1 for
// every display of every host (family FamilyWild, no display number), so
// it serves whatever number the server picks. Only its owner may read it.
inline bool write_authority(const std::string& path, const std::string& cookie) {
  const auto counted = [](const std::string& field) {
    return std::string{char(field.size() >> 8), char(field.size() & 0xFF)} + field;
  };
  const std::string entry =
      std::string("\xFF\xFF", 2) + counted("") + counted("") + counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
  write_file(path, entry);
  return chmod(path.c_str(), 0600) == 0 && read_file(path) == entry;
}

// Xvfb on a display number it picks itself (-displayfd): it says the
// number on its standard output once it takes connections. It admits the
// clients that show the cookie of its Xauthority file (authority()), which
// start() names in the test's XAUTHORITY: the test and every program it
// starts find it there, as the programs of a login session do.
class XServer {
 public:
  bool start() {
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i) cookie += char(random() & 0xFF);
    authority_ = folder_.file("Xauthority");
    if (folder_.path().empty() || !write_authority(authority_, cookie)) return false;
    setenv("XAUTHORITY", authority_.c_str(), 1);
    ProgramStart start;
    start.args = {"/usr/bin/Xvfb", "-displayfd", "1",   "-auth",   authority_, "-screen", "0",
                  "1024x768x24",   "-nolisten",  "tcp", "-noreset"};
    ChildStreams streams;
    streams.output_pipe = true;
    std::string number;
    if (!server_.start(start, streams) || !server_.read_output_line(&number, 20000) || number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  void stop() { server_.stop(); }
  const std::string& display() const { return display_; }
  const std::string& authority() const { return authority_; }
  std::string error_output() const { return server_.error_output(); }

 private:
  TempDir folder_;
  std::string authority_;
  BackgroundProgram server_;
  std::string display_;
};

// A desktop session of the user who is not root in `folder`: its settings
// (config), runtime (runtime, mode 0700), temporary (tmp) and home (home)
// folders, theirs, with the server's cookie in home/.Xauthority as a
// display manager leaves it there; `folder` itself open for them to pass.
// False, with `problem` said, when something cannot be made theirs.
inline bool make_user_session(const XServer& server, const std::string& folder, std::string* problem) {
  if (chmod(folder.c_str(), 0755) != 0) {
    *problem = "cannot open " + folder;
    return false;
  }
  for (const char* name : {"config", "runtime", "tmp", "home"}) {
    const std::string path = folder + "/" + name;
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    if (ec || !give_to_unprivileged_user(path) || chmod(path.c_str(), name == std::string("runtime") ? 0700 : 0755)) {
      *problem = "cannot give " + path + " to the user";
      return false;
    }
  }
  const std::string copy = folder + "/home/.Xauthority";
  write_file(copy, read_file(server.authority()));
  if (chmod(copy.c_str(), 0600) != 0 || !give_to_unprivileged_user(copy)) {
    *problem = "cannot give " + copy + " to the user";
    return false;
  }
  return true;
}

// The environment of a program in that session: session_environment's,
// with the session's home, temporary folder and cookie.
inline std::vector<std::pair<std::string, std::string>> user_session_environment(const std::string& display,
                                                                                 const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> env = session_environment(display, folder);
  env.insert(env.end(),
             {{"HOME", folder + "/home"}, {"TMPDIR", folder + "/tmp"}, {"XAUTHORITY", folder + "/home/.Xauthority"}});
  return env;
}

// openbox on the server's display: windows get frames with a title bar
// and its close button, and Alt+F4 closes, as on a user's desktop.
class WindowManager {
 public:
  bool start(const std::string& display) {
    ProgramStart start;
    start.args = {"/usr/bin/openbox", "--sm-disable"};
    start.env = {{"DISPLAY", display}};
    if (!manager_.start(start)) return false;
    // It manages the screen once it holds the selection of screen 0.
    return wait_until(
        [&] {
          Display* d = XOpenDisplay(display.c_str());
          if (!d) return false;
          const bool managed = XGetSelectionOwner(d, XInternAtom(d, "WM_S0", False)) != None;
          XCloseDisplay(d);
          return managed;
        },
        20000);
  }
  void stop() { manager_.stop(); }

 private:
  BackgroundProgram manager_;
};

// Where the window `id` is on the screen with the frame the window manager
// drew around it (the child of the root window that holds it).
struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};
inline bool frame_of(Display* d, const std::string& id, Frame* frame) {
  Window w = Window(std::stoul(id));
  const Window root = DefaultRootWindow(d);
  for (;;) {
    Window r, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    w = parent;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return false;
  *frame = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  return true;
}
inline bool frame_of(const std::string& display, const std::string& id, Frame* frame) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const bool found = frame_of(d, id, frame);
  XCloseDisplay(d);
  return found;
}

// The window `id` as the screen shows it, with its frame, as 8-bit RGB
// rows; false when it cannot be read.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};
inline bool grab_window(const std::string& display, const std::string& id, Picture* picture) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  Frame a;
  const bool ok = frame_of(d, id, &a);
  XImage* image =
      ok ? XGetImage(d, DefaultRootWindow(d), a.x, a.y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)
         : nullptr;
  if (image) {
    picture->width = a.width;
    picture->height = a.height;
    picture->rgb.clear();
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        picture->rgb.push_back((unsigned char)((pixel >> 16) & 0xFF));
        picture->rgb.push_back((unsigned char)((pixel >> 8) & 0xFF));
        picture->rgb.push_back((unsigned char)(pixel & 0xFF));
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return image != nullptr;
}

// The user: xdotool on the session's display.
class User {
 public:
  explicit User(std::string display) : display_(std::move(display)) {}

  ProgramResult xdotool(std::vector<std::string> args) const {
    ProgramRun run;
    run.args = {"/usr/bin/xdotool"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = {{"DISPLAY", display_}};
    run.stdin_null = true;
    run.timeout_ms = 20000;
    return run_program(run);
  }

  // The visible window whose whole title matches the regular expression
  // `title`; empty when none shows within the time-out.
  std::string window(const std::string& title, int timeout_ms = 30000) const {
    std::string id;
    wait_until(
        [&] {
          const ProgramResult r = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
          id = r.exit_code == 0 ? r.out.substr(0, r.out.find('\n')) : "";
          return !id.empty();
        },
        timeout_ms);
    return id;
  }
  // Keys to the window `from`, then the window that they open, titled
  // `title`: its id, "" when it did not open.
  std::string open(const std::string& from, const std::vector<std::string>& keys, const std::string& title) const {
    this->keys(from, keys);
    return window(title);
  }

  // True once no visible window has the title.
  bool gone(const std::string& title, int timeout_ms = 30000) const {
    return wait_until(
        [&] {
          return xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).exit_code != 0;
        },
        timeout_ms);
  }

  // Keys (xdotool key names, e.g. "alt+p", "Return") to the window `id`,
  // which gets the keyboard first, as a click on it would give it.
  void keys(const std::string& id, const std::vector<std::string>& keys) const {
    xdotool({"windowfocus", "--sync", id});
    std::vector<std::string> args = {"key", "--clearmodifiers", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    xdotool(args);
  }
  // A click with the left button at (x, y) of the window `id`.
  void click(const std::string& id, int x, int y) const {
    xdotool({"mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y), "click", "1"});
  }
  void type(const std::string& id, const std::string& text) const {
    xdotool({"windowfocus", "--sync", id});
    xdotool({"type", "--clearmodifiers", "--delay", "5", text});
  }

  // The message of the box `id`: Ctrl+C there, then the part of the copy
  // between its second and third separator line. Waits until it is
  // `expected` (a copy made before the box may still be on the clipboard);
  // returns what it saw last.
  std::string box_message(const std::string& id, const std::string& expected, int timeout_ms = 30000) const {
    std::string message;
    wait_until(
        [&] {
          keys(id, {"ctrl+c"});
          message = message_of(clipboard());
          return message == expected;
        },
        timeout_ms);
    return message;
  }

  // Answers the next box titled `title`, which must say `message`:
  // `before` runs while it is open, then Return, and waits until this box
  // is gone (the next one may come at once, by the same title). Empty when
  // all went so, else what went wrong.
  std::string answer_box(const std::string& title, const std::string& message,
                         const std::function<void()>& before = {}) const {
    const std::string box = window(title);
    if (box.empty()) return "no box for: " + message;
    const std::string shown = box_message(box, message);
    if (shown != message) return "the box says: " + shown;
    if (before) before();
    keys(box, {"Return"});
    const bool closed = wait_until(
        [&] {
          const ProgramResult r = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
          return r.out.find(box + "\n") == std::string::npos;
        },
        30000);
    return closed ? "" : "the box stays: " + message;
  }

  // The text on the CLIPBOARD selection, as UTF-8; empty when nobody owns
  // it or it does not arrive within 5 s.
  std::string clipboard() const {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return "";
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom property = XInternAtom(d, "QX_TEST_CLIPBOARD", False);
    XConvertSelection(d, selection, utf8, property, w, CurrentTime);
    XFlush(d);
    std::string text;
    bool answered = false;
    wait_until(
        [&] {
          while (!answered && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != SelectionNotify) continue;
            answered = true;
            if (event.xselection.property == None) break;
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                                   &data) == Success &&
                data) {
              text.assign(reinterpret_cast<char*>(data), count);
              XFree(data);
            }
          }
          return answered;
        },
        5000);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return text;
  }

  static std::string message_of(const std::string& copy) {
    const std::string separator = "---------------------------\r\n";
    size_t start = 0;
    for (int i = 0; i < 2; ++i) {
      start = copy.find(separator, start);
      if (start == std::string::npos) return "";
      start += separator.size();
    }
    const size_t end = copy.find(separator, start);
    if (end == std::string::npos || end < start + 2) return "";
    return copy.substr(start, end - start - 2);
  }

 private:
  std::string display_;
};

}  // namespace xsession

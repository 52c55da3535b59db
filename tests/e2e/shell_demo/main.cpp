// Drives the real shell for the end-to-end tests. Prints one line per fact on stdout:
//   started | report <label> <what> <json> | ready <label> | clicked <label> |
//   secret-call <label> <n> | event <label> <kind> [...] | exit-request <code|none> | ...
// and takes commands on stdin (see `run_command`). End of input quits. The shell is torn down
// after the loop ends, so nothing may be sent after "quit".
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "demo_pages.h"
#include "platform/gtk/gtk_shell.h"
#include "util/json.h"
#include "util/thread.h"

namespace {

using namespace bw::platform;

// Held for each whole line, because the main thread and the stdin reader both print and a test
// reads line by line.
std::mutex out_mu;

void say(const std::string& line) {
  std::lock_guard lock(out_mu);
  std::fputs((line + "\n").c_str(), stdout);
  // Makes the line visible to a test waiting on the pipe at once.
  std::fflush(stdout);
}

std::string kind_text(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEventKind::Moved:
      return "moved " + std::to_string(e.position.x) + " " + std::to_string(e.position.y);
    case WindowEventKind::Resized:
      return "resized " + std::to_string(e.size.width) + " " + std::to_string(e.size.height);
    case WindowEventKind::Focused:
      return "focused";
    case WindowEventKind::Unfocused:
      return "unfocused";
    case WindowEventKind::Destroyed:
      return "destroyed";
    case WindowEventKind::WebProcessGone:
      return "web-process-gone";
    case WindowEventKind::ButtonPress:
      return "button-press " + std::to_string(e.button);
    case WindowEventKind::ButtonRelease:
      return "button-release " + std::to_string(e.button);
  }
  return "?";
}

// Handles the commands of the pages on the main thread and the commands of stdin on the reader
// thread. The counters belong to the main thread, so the reader must go through call_on_main to
// read one.
struct Demo {
  Shell& shell;
  int secret_calls = 0;  // main thread
  int ready = 0;         // main thread

  CommandResult command(const std::string& label, const std::string& name, const Json& args) {
    if (name == "ping") {
      auto n = bw::util::finite_number(args.value("n", Json()));
      if (!n) return std::unexpected("ping: n must be a number");
      // The top page sends 41 and gets 42. The label is the one the shell passed in, so a message
      // that claims another label in its own body can be told by the answer.
      return Json{{"n", *n + 1}, {"label", label}};
    }
    if (name == "report") {
      say("report " + label + " " + args.value("what", std::string("?")) + " " +
          bw::util::dump_compact(args.value("value", Json())));
      return nullptr;
    }
    if (name == "secret") {
      // Counts the calls that got as far as this handler; one refused earlier by the access list
      // leaves the number unchanged.
      ++secret_calls;
      say("secret-call " + label + " " + std::to_string(secret_calls));
      return secret_calls;
    }
    if (name == "clicked") {
      say("clicked " + label);
      return nullptr;
    }
    if (name == "ready") {
      say("ready " + label);
      // The top and events pages each send ready once their listeners are registered, so both can
      // receive what follows. The test is for exactly 2, so a page that loads again and makes it 3
      // does not set off a second round.
      if (++ready == 2) {
        // The text holds a closing script tag, a line separator, every kind of quote, a template
        // marker and a backslash, which would break the payload if it were pasted into a script
        // without escaping.
        shell.emit("greet", Json{{"text", "hi </script><!-- \u2028 \"q\" 'a' `b` ${x} \\ \u00e9"},
                                 {"n", 1.5},
                                 {"list", Json::array({1, 2, nullptr})}});
        // Makes the top page write to localStorage, which the events page can then report as a
        // storage event.
        shell.emit("go", Json{{"value", "from-top"}});
      }
      return nullptr;
    }
    return std::unexpected("unknown command " + name);
  }

  Status build(const WindowOptions& o) {
    if (auto st = shell.build_window(o); !st) return st;
    // Copied so that the handler owns its label; the options are locals of setup and are gone when
    // events arrive.
    std::string label = o.label;
    shell.on_window_event(
        label, [label](const WindowEvent& e) { say("event " + label + " " + kind_text(e)); });
    return {};
  }

  Status setup() {
    // The top window spans x 100 to 500 and y 100 to 300, the below window x 300 to 600 and y 150
    // to 350. They overlap from 300 to 500 across and 150 to 300 down, where a click shows which
    // window receives it. The coloured square, at 120 to 220 both ways, lies outside that overlap.
    WindowOptions top;
    top.label = "top";
    top.url = "top.html";
    top.title = "demo top";
    top.position = PointD{100, 100};
    top.size = {400, 200};
    top.transparent = true;
    top.decorations = false;
    top.shadow = false;
    top.resizable = false;
    top.always_on_top = true;
    top.focus_on_show = false;
    top.accept_first_mouse = true;
    top.sticky = true;
    top.click_through = true;
    // The top page reads this header back from its data.json fetch and reports it, which shows
    // that the hook ran for that response.
    top.response_hook = [](const std::string& key, Headers& headers) {
      headers.emplace_back("X-Demo-Hook", "top " + key);
    };

    WindowOptions below;
    below.label = "below";
    below.url = "below.html";
    below.title = "demo below";
    below.position = PointD{300, 150};
    below.size = {300, 200};
    below.decorations = false;

    WindowOptions events;
    events.label = "events";
    // The asset is stored as "/events.html", so the query has to be gone before the lookup.
    events.url = "events.html?from=demo";
    events.title = "demo events";
    events.position = PointD{800, 100};
    events.size = {300, 200};
    events.init_script = "window.demoStarted = true;";

    // The first window that fails ends setup with its error, so "started" means that all three
    // exist.
    for (const auto* o : {&below, &top, &events})
      if (auto st = build(*o); !st) return st;
    say("started");
    return {};
  }

  // One line of stdin; runs on the reader thread and reaches the shell as any worker would.
  void run_command(const std::string& line) {
    // Words missing from the line leave their strings empty, and the second word is read as a
    // label even for verbs that use it otherwise.
    std::istringstream in(line);
    std::string verb, label;
    in >> verb >> label;
    if (verb == "click-through") {
      std::string on;
      in >> on;
      shell.set_click_through(label, on == "on");
      // The empty job makes this thread wait for the main loop before it confirms.
      shell.run_and_wait([] {});
      say("done click-through " + label + " " + on);
    } else if (verb == "stats") {
      // Read on the main thread, where the counter changes; -1 is the answer when the job cannot
      // run.
      int calls = call_on_main<int>(
          shell, [&] { return secret_calls; }, -1);
      say("secret-calls " + std::to_string(calls));
    } else if (verb == "geometry") {
      // The values come from separate calls, so the window should be at rest for them to agree.
      auto ip = shell.inner_position(label);
      auto is = shell.inner_size(label);
      auto op = shell.outer_position(label);
      auto os = shell.outer_size(label);
      auto sc = shell.scale_factor(label);
      auto th = shell.theme(label);
      if (!ip || !is || !op || !os || !sc || !th) {
        say("geometry-error " + (ip ? std::string() : ip.error()));
        return;
      }
      std::ostringstream o;
      o << "geometry " << label << " " << ip->x << " " << ip->y << " " << is->width << " "
        << is->height << " " << op->x << " " << op->y << " " << os->width << " " << os->height
        << " " << *sc << " " << *th;
      say(o.str());
    } else if (verb == "move") {
      double x = 0, y = 0;
      in >> x >> y;
      auto st = shell.set_position(label, {x, y});
      say(st ? "done move" : "move-error " + st.error());
    } else if (verb == "resize") {
      double w = 0, h = 0;
      in >> w >> h;
      auto st = shell.set_size(label, {w, h});
      say(st ? "done resize" : "resize-error " + st.error());
    } else if (verb == "close") {
      auto st = shell.close(label);
      say(st ? "done close " + label : "close-error " + st.error());
    } else if (verb == "destroy") {
      shell.destroy(label);
    } else if (verb == "labels") {
      std::string all;
      for (const auto& l : shell.window_labels()) all += " " + l;
      say("labels" + all);
    } else if (verb == "eval") {
      std::string script;
      // Takes the rest of the line as it stands, so a script may contain spaces but no line break.
      std::getline(in, script);
      shell.eval(label, script);
    } else if (verb == "tray") {
      run_tray();
    } else if (verb == "quit") {
      // Here the second word is the exit code: "quit 3" exits with 3, and a bare "quit" with 0.
      shell.exit(std::atoi(label.c_str()));
    } else if (!verb.empty()) {
      say("unknown " + verb);
    }
  }

  // Runs on the reader thread, so each tray call is handed to the main thread, with the last
  // argument as the result if the loop is gone. The steps build on each other, and the first
  // failure ends the sequence.
  void run_tray() {
    auto solid = [](uint32_t w, uint32_t h, std::array<uint8_t, 4> px) {
      RgbaImage image{{}, w, h};
      // Four bytes a pixel: 16 by 16 makes 1024 bytes, and 21 by 18 makes 1512.
      for (uint32_t i = 0; i < w * h; ++i)
        image.rgba.insert(image.rgba.end(), px.begin(), px.end());
      return image;
    };
    RgbaImage icon = solid(16, 16, {200, 100, 50, 255});
    RgbaImage second = solid(21, 18, {50, 100, 200, 128});
    TrayOptions options{"main",
                        "Demo: a tray icon",
                        icon,
                        {{"hide", "Hide"},
                         {"", "Pets", false, {{"stage:a:out", "Out"}}},
                         {"", "", true},
                         {"quit", "Quit"}}};
    Status st = call_on_main<Status>(
        shell,
        [&] {
          return shell.create_tray(options, [](const std::string& id) { say("menu " + id); });
        },
        std::unexpected(std::string("loop gone")));
    if (!st) return say("tray-error " + st.error());
    st = call_on_main<Status>(
        shell, [&] { return shell.set_menu_item_text("hide", "Show"); },
        std::unexpected(std::string("loop gone")));
    if (!st) return say("tray-error " + st.error());
    st = call_on_main<Status>(
        shell, [&] { return shell.set_tray_icon(second); },
        std::unexpected(std::string("loop gone")));
    if (!st) return say("tray-error " + st.error());
    // No menu entry has this id. Either outcome is printed, so the test decides which one it
    // expects.
    st = call_on_main<Status>(
        shell, [&] { return shell.set_menu_item_text("nope", "x"); }, Status{});
    say("tray ok, unknown item: " + (st ? std::string("accepted") : st.error()));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shell_demo DATA_DIR [--fail-setup]\n");
    return 2;
  }
  bool fail_setup = argc > 2 && std::string(argv[2]) == "--fail-setup";
  // DemoAssets writes file.txt directly into this folder, while the shell is given the pages
  // folder below it.
  std::filesystem::path dir = argv[1];
  auto shell = bw::platform::gtk::make_gtk_shell(
      {.app_id = "brindlewick-shell-demo", .data_dir = dir / "pages"});
  if (!shell) {
    std::fprintf(stderr, "shell_demo: cannot open the display\n");
    return 2;
  }
  Demo demo{*shell};
  shell->set_asset_provider(std::make_shared<bw::e2e::DemoAssets>(dir));
  AccessList access;
  // Each page gets only the names listed under its label. The below page tries four operations
  // that its list lacks, and the events page alone may emit and close.
  access.allowed["top"] = {"report", "ping", "secret", "clicked", "ready", shell_op::kListen};
  access.allowed["events"] = {"report", "ready", shell_op::kListen, shell_op::kEmit,
                              shell_op::kClose};
  access.allowed["below"] = {"report", "clicked"};
  shell->set_access_list(access);
  shell->set_command_handler([&demo](const std::string& label, const std::string& name,
                                     const Json& args) { return demo.command(label, name, args); });
  // "quit 3" arrives here with code 3 and gets false, which lets the exit go ahead; a request
  // without a code gets true, and the demo keeps running.
  shell->set_exit_request_handler([](std::optional<int> code) {
    say("exit-request " + (code ? std::to_string(*code) : std::string("none")));
    return !code.has_value();  // only an explicit exit ends the demo
  });
  int rc = shell->run([&]() -> Status {
    // Fails before any window is built, so a test can see how run reports a setup error.
    if (fail_setup) return std::unexpected(std::string("the demo was asked to fail"));
    if (auto st = demo.setup(); !st) return st;
    // Started after setup, so no command can name a window that is yet to be built. It is detached
    // because getline may still be blocked on stdin when the loop ends, and joining it would then
    // hang.
    bw::util::spawn_detached([&demo, &shell] {
      std::string line;
      while (std::getline(std::cin, line)) demo.run_command(line);
      shell->exit(0);
    });
    return {};
  });
  // The code is both printed and returned, so a test can compare what run gave with the status of
  // the process.
  say("exited " + std::to_string(rc));
  return rc;
}

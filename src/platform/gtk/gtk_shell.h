// The real shell: GTK 3 and WebKitGTK 4.1 on X11.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/shell.h"

namespace bw::platform::gtk {

struct GtkShellOptions {
  std::string app_id;                  // e.g. "com.orrinvale.app"
  std::string scheme = "brindlewick";  // pages load from "<scheme>://app/<key>"
  // Where page storage (localStorage) lives; shared by every window. Empty: not persistent.
  std::filesystem::path data_dir;
};

// Initialises GTK (X11 backend only). Answers nullptr when no display can be opened.
std::unique_ptr<Shell> make_gtk_shell(const GtkShellOptions& options);

}  // namespace bw::platform::gtk

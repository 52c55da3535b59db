// The tray icon (a StatusNotifierItem through libayatana-appindicator3) and its menu.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/freedesktop/glib_ptr.h"
#include "platform/shell.h"
#include "util/owned_dir.h"

namespace bw::platform::gtk {

class Tray {
 public:
  // [main] Builds the icon with its menu. Without a tray host the icon waits for one.
  static std::expected<std::unique_ptr<Tray>, std::string> create(const std::string& app_id,
                                                                  const TrayOptions& options,
                                                                  MenuHandler handler);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  Status set_icon(const RgbaImage& icon);
  Status set_item_text(const std::string& id, const std::string& text);
  Status set_menu(const std::vector<MenuItem>& menu);

 private:
  Tray() = default;
  void add_items(GtkWidget* menu, const std::vector<MenuItem>& items);
  static void on_activate(GtkMenuItem* item, gpointer self);

  freedesktop::GPtr<GObject> indicator_;
  freedesktop::GPtr<GtkWidget> menu_;
  std::map<std::string, GtkWidget*> items_;  // id -> item, owned by menu_
  MenuHandler handler_;
  util::OwnedDir icon_dir_;  // private, removed with the tray
  std::filesystem::path icon_file_;
  unsigned icon_serial_ = 0;
};

}  // namespace bw::platform::gtk

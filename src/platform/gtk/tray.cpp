/*
 * Shows an indicator with an icon and a menu, and passes clicks on menu items to one handler by
 * their id. Tray::create makes the private icon directory and the indicator first, since set_icon
 * needs both and set_menu needs the indicator. Each icon becomes a PNG file the indicator is
 * pointed at, and each menu is built whole before the old one is destroyed, with items_ refilled
 * to match. Built without BW_HAVE_APPINDICATOR, creating a tray or setting its icon or menu
 * answers an error text.
 */
#include "platform/gtk/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <exception>
#include <system_error>

#ifdef BW_HAVE_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

namespace bw::platform::gtk {

namespace {

constexpr const char* kItemId = "bw-menu-id";

#ifdef BW_HAVE_APPINDICATOR
// The icon goes to a directory only this user can read; the indicator host loads it from there.
// Folders of earlier copies that died without removing theirs go first.
std::expected<util::OwnedDir, std::string> make_icon_dir(const std::string& app_id) {
  const std::filesystem::path runtime = g_get_user_runtime_dir();
  // An app id of "demo" gives folders starting "demo-tray-"; an empty one gives "tray-tray-".
  const std::string prefix = (app_id.empty() ? std::string("tray") : app_id) + "-tray-";
  util::remove_left_dirs(runtime, prefix);
  auto dir = util::OwnedDir::create(runtime, prefix);
  if (!dir) return std::unexpected("cannot create the tray icon directory");
  return dir;
}

std::expected<void, std::string> write_png(const RgbaImage& icon,
                                           const std::filesystem::path& path) {
  // The buffer must hold exactly four bytes per pixel, as the pixbuf reads it with a row stride of
  // width * 4: a 32 by 32 icon needs 4096 bytes. The 4096 limit on each side also keeps the casts
  // to int below in range.
  if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096 ||
      icon.rgba.size() != size_t{icon.width} * icon.height * 4)
    return std::unexpected("tray icon: bad image");
  // The pixbuf borrows the pixels without copying them, so icon.rgba must stay unchanged until the
  // save is done.
  auto pixbuf = freedesktop::adopt(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
  if (!pixbuf) return std::unexpected("tray icon: bad image");
  GError* raw = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &raw, nullptr)) {
    freedesktop::GPtr<GError> error(raw);
    return std::unexpected(std::string("tray icon: ") + (error ? error->message : "cannot save"));
  }
  return {};
}
#endif

}  // namespace

// Any early return destroys the half-built Tray, which also drops its icon directory and
// indicator.
std::expected<std::unique_ptr<Tray>, std::string> Tray::create(const std::string& app_id,
                                                               const TrayOptions& options,
                                                               MenuHandler handler) {
#ifdef BW_HAVE_APPINDICATOR
  std::unique_ptr<Tray> tray(new Tray());
  tray->handler_ = std::move(handler);
  auto dir = make_icon_dir(app_id);
  if (!dir) return std::unexpected(dir.error());
  tray->icon_dir_ = std::move(*dir);
  // Icons are named by absolute path: with an icon theme path, the library's own fallback for
  // desktops without a tray host reads past the end of the theme's search path.
  auto* indicator = app_indicator_new(options.id.empty() ? "tray" : options.id.c_str(), "",
                                      APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return std::unexpected("cannot create the tray icon");
  tray->indicator_ = freedesktop::adopt(G_OBJECT(indicator));
  app_indicator_set_title(indicator, options.tooltip.c_str());
  // An empty image means no icon was given; passing it on would make write_png refuse it and
  // creation fail.
  if (!options.icon.rgba.empty()) {
    if (auto st = tray->set_icon(options.icon); !st) return std::unexpected(st.error());
  }
  if (auto st = tray->set_menu(options.menu); !st) return std::unexpected(st.error());
  // A new indicator starts passive, so activating it last shows it with its icon and menu already
  // in place.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
#else
  (void)app_id;
  (void)options;
  (void)handler;
  return std::unexpected("tray icons are not available in this build");
#endif
}

Tray::~Tray() {
  // Destroyed explicitly because the indicator may hold its own reference to the menu, and the
  // items' activate signals carry a raw pointer to this Tray.
  if (menu_) gtk_widget_destroy(menu_.get());
  indicator_.reset();
}

Status Tray::set_icon(const RgbaImage& icon) {
#ifdef BW_HAVE_APPINDICATOR
  // A new name each time: hosts cache icons by name.
  std::string name = "icon-" + std::to_string(++icon_serial_);
  auto path = icon_dir_.path() / (name + ".png");
  // On failure the indicator still points at the previous file, which stays on disk; only the
  // serial has moved on.
  if (auto st = write_png(icon, path); !st) return st;
  app_indicator_set_icon_full(APP_INDICATOR(indicator_.get()), path.c_str(), "");
  // The previous file goes only once the indicator names the new one: the second call writes
  // icon-2.png, switches to it, then removes icon-1.png. A failed removal is ignored.
  if (!icon_file_.empty()) {
    std::error_code ec;
    std::filesystem::remove(icon_file_, ec);
  }
  icon_file_ = path;
  return {};
#else
  (void)icon;
  return std::unexpected("tray icons are not available in this build");
#endif
}

// Knows only ids from the latest set_menu, submenu titles with an id included.
Status Tray::set_item_text(const std::string& id, const std::string& text) {
  auto it = items_.find(id);
  if (it == items_.end()) return std::unexpected("no menu item " + id);
  gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
  return {};
}

Status Tray::set_menu(const std::vector<MenuItem>& menu) {
#ifdef BW_HAVE_APPINDICATOR
  // gtk_menu_new gives its caller no reference to own, so one is taken here.
  auto fresh = freedesktop::retain(gtk_menu_new());
  // The old menu stays alive until the indicator has switched to the new one. Clearing items_
  // before the refill leaves no pointer into the menu about to be destroyed.
  auto old = std::move(menu_);
  menu_ = std::move(fresh);
  items_.clear();
  add_items(menu_.get(), menu);
  gtk_widget_show_all(menu_.get());
  app_indicator_set_menu(APP_INDICATOR(indicator_.get()), GTK_MENU(menu_.get()));
  if (old) gtk_widget_destroy(old.get());
  return {};
#else
  (void)menu;
  return std::unexpected("tray icons are not available in this build");
#endif
}

// Recurses into submenus, so items_ ends up flat across all levels. If an id occurs twice, the one
// stored last wins, and a parent is stored after its children.
void Tray::add_items(GtkWidget* menu, const std::vector<MenuItem>& items) {
  for (const auto& item : items) {
    GtkWidget* widget;
    if (item.separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(item.text.c_str());
      if (!item.children.empty()) {
        GtkWidget* sub = gtk_menu_new();
        add_items(sub, item.children);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
      } else if (!item.id.empty()) {
        // The widget owns this copy of the id and frees it when it goes, so the MenuItem need not
        // outlive this call.
        g_object_set_data_full(G_OBJECT(widget), kItemId, g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(&Tray::on_activate), this);
      }
      if (!item.id.empty()) items_[item.id] = widget;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  const char* data = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
  if (!data || !tray->handler_) return;
  // Copies: the handler may replace the menu, and with it this item.
  std::string id = data;
  MenuHandler handler = tray->handler_;
  // An exception must not unwind through the GTK C code that emitted the signal. Once the handler
  // has run, neither item nor tray may be touched.
  try {
    handler(id);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "menu handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "menu handler failed\n");
  }
}

}  // namespace bw::platform::gtk

// The app's URI scheme: "<scheme>://app/<key>" answered from the asset provider, with the
// asset's policy header and the requesting window's response hook.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/shell.h"

namespace bw::platform::gtk {

class AppScheme {
 public:
  // Finds the response hook of the window a web view belongs to (nullptr: none).
  using HookLookup = std::function<const ResponseHook*(WebKitWebView*)>;

  AppScheme(std::string scheme, HookLookup hooks);
  AppScheme(const AppScheme&) = delete;
  AppScheme& operator=(const AppScheme&) = delete;

  // Registers the scheme on the context as a secure, CORS-enabled origin of its own.
  void register_on(WebKitWebContext* context);
  void set_provider(std::shared_ptr<AssetProvider> provider) { provider_ = std::move(provider); }

  // "<scheme>://app/" + page.
  std::string url_for(const std::string& page) const;
  // Whether a loaded page is one of the app's own.
  bool is_app_uri(const char* uri) const;

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request);

  const std::string scheme_;
  const std::string prefix_;  // "<scheme>://app/"
  HookLookup hooks_;
  std::shared_ptr<AssetProvider> provider_;
};

}  // namespace bw::platform::gtk

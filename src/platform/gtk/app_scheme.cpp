/*
 * Answers WebKit's requests for the app's own pages and files. Each request has its URI reduced to
 * a plain key, the key looked up in the provider, the headers built and shown to the window's
 * hook, and the body sent as a stream from memory, from an open descriptor or from a file opened
 * asynchronously. Every refusal or failure along the way ends in the same 404, so a page cannot
 * tell a bad key from a missing asset.
 */
#include "platform/gtk/app_scheme.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "platform/freedesktop/glib_ptr.h"

namespace bw::platform::gtk {

namespace {

constexpr const char* kHost = "app";

// The decoded path of an app URI ("/stage.html"), or nullopt for anything that is not a
// plain key: another host, a bad escape, a "." or ".." segment.
std::optional<std::string> key_of(const char* uri) {
  // Parsing without flags decodes the escapes first, so the segment check below sees "%2e%2e" as
  // "..". For "/a/%2e%2e/b" it walks "/a/../b": "a" passes, ".." clears plain, and no key is
  // returned.
  GError* raw = nullptr;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, &raw);
  freedesktop::GPtr<GError> error(raw);
  if (!parsed) return std::nullopt;
  std::optional<std::string> key;
  const char* host = g_uri_get_host(parsed);
  const char* path = g_uri_get_path(parsed);
  if (host && std::string_view(host) == kHost && path) {
    // An empty path, as in a URI that stops after the host, is looked up as "/".
    std::string p(*path ? path : "/");
    bool plain = p.front() == '/';
    size_t start = 1;
    while (plain && start <= p.size()) {
      size_t end = p.find('/', start);
      if (end == std::string::npos) end = p.size();
      std::string_view segment(p.data() + start, end - start);
      if (segment == "." || segment == "..") plain = false;
      start = end + 1;
    }
    if (plain) key = std::move(p);
  }
  g_uri_unref(parsed);
  return key;
}

std::string header_value(const Headers& headers, std::string_view name) {
  // Names compare without regard to case and the first match wins, so a later duplicate has no
  // effect on the answer.
  for (const auto& [n, v] : headers)
    if (g_ascii_strcasecmp(n.c_str(), std::string(name).c_str()) == 0) return v;
  return {};
}

void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status,
            const Headers& headers) {
  auto response = freedesktop::adopt(webkit_uri_scheme_response_new(body, length));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  // The type is read from the final header list, after any hook has run, because WebKit takes the
  // content type separately from the other headers.
  std::string type = header_value(headers, "Content-Type");
  if (!type.empty()) webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    // A header that cannot be sent (a line break smuggled in by a hook) is left out.
    if (name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
      continue;
    soup_message_headers_append(soup, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_not_found(WebKitURISchemeRequest* request) {
  static constexpr std::string_view kBody = "not found";
  // The stream points at the static text without copying it and has no release function, which
  // works because the text outlives every stream.
  auto body =
      freedesktop::adopt(g_memory_input_stream_new_from_data(kBody.data(), kBody.size(), nullptr));
  finish(request, body.get(), kBody.size(), 404, {{"Content-Type", "text/plain"}});
}

// A file body is opened off the main thread and streamed by WebKit.
struct PendingFile {
  // Keeps the request alive after serve() has returned, until the open completes and the request
  // is answered.
  freedesktop::GPtr<WebKitURISchemeRequest> request;
  Headers headers;
  uint64_t size;
};

void on_file_opened(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the object that serve() released into the asynchronous call, so it is freed on both
  // the failure and the success path.
  std::unique_ptr<PendingFile> pending(static_cast<PendingFile*>(data));
  GError* raw = nullptr;
  auto stream = freedesktop::adopt(g_file_read_finish(G_FILE(source), result, &raw));
  freedesktop::GPtr<GError> error(raw);
  if (!stream) {
    finish_not_found(pending->request.get());
    return;
  }
  finish(pending->request.get(), G_INPUT_STREAM(stream.get()), static_cast<gint64>(pending->size),
         200, pending->headers);
}

}  // namespace

// prefix_ is built from the member scheme_, which is declared and so initialised before it; the
// parameter has already been moved from by then.
AppScheme::AppScheme(std::string scheme, HookLookup hooks)
    : scheme_(std::move(scheme)),
      prefix_(scheme_ + "://" + kHost + "/"),
      hooks_(std::move(hooks)) {}

void AppScheme::register_on(WebKitWebContext* context) {
  // The context keeps a bare pointer to this object and no release function, so the object has to
  // outlive every request the context may still deliver.
  webkit_web_context_register_uri_scheme(context, scheme_.c_str(), &AppScheme::on_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
}

std::string AppScheme::url_for(const std::string& page) const { return prefix_ + page; }

// The prefix ends in a slash, so the whole host has to match: a host that merely begins with "app"
// is not accepted. Null answers false.
bool AppScheme::is_app_uri(const char* uri) const {
  return uri && std::string_view(uri).starts_with(prefix_);
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  // WebKit calls in from C code, which an exception must not cross; a failure in the provider or a
  // hook becomes a 404 instead.
  try {
    static_cast<AppScheme*>(self)->serve(request);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "app scheme: %s\n", e.what());
    finish_not_found(request);
  } catch (...) {
    finish_not_found(request);
  }
}

void AppScheme::serve(WebKitURISchemeRequest* request) {
  auto key = key_of(webkit_uri_scheme_request_get_uri(request));
  std::optional<Asset> asset;
  if (key && provider_) asset = provider_->get(*key);
  if (!asset) {
    finish_not_found(request);
    return;
  }

  Headers headers;
  headers.emplace_back("Content-Type", asset->mime_type);
  if (!asset->csp.empty()) headers.emplace_back("Content-Security-Policy", asset->csp);
  // The hook runs last, with the content type and policy already in the list, so it can see and
  // change both. It runs for successful answers only.
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (const ResponseHook* hook = hooks_(view); hook && *hook) (*hook)(*key, headers);
  }

  if (auto* text = std::get_if<std::string>(&asset->body)) {
    // The bytes are copied because the asset dies when this method returns, while WebKit may read
    // the stream later. The stream holds its own reference, so ours is dropped at once.
    GBytes* bytes = g_bytes_new(text->data(), text->size());
    auto stream = freedesktop::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    finish(request, stream.get(), static_cast<gint64>(text->size()), 200, headers);
    return;
  }
  const auto& file = std::get<FileBody>(asset->body);
  if (file.open) {
    // The stream gets a descriptor of its own; both share the offset, rewound to the start.
    int fd = ::fcntl(file.open->get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
      if (fd >= 0) ::close(fd);
      finish_not_found(request);
      return;
    }
    // TRUE makes the stream close the duplicate when it goes; the asset's own descriptor stays
    // open.
    auto stream = freedesktop::adopt(g_unix_input_stream_new(fd, TRUE));
    finish(request, stream.get(), static_cast<gint64>(file.size), 200, headers);
    return;
  }
  auto gfile = freedesktop::adopt(g_file_new_for_path(file.path.c_str()));
  // The asset is gone by the time the open completes, so the headers and size move into an object
  // that on_file_opened() owns.
  auto* pending = new PendingFile{freedesktop::retain(request), std::move(headers), file.size};
  g_file_read_async(gfile.get(), G_PRIORITY_DEFAULT, nullptr, &on_file_opened, pending);
}

}  // namespace bw::platform::gtk

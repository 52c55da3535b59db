// The HTTPS client the downloaders share, on libcurl. Redirects are followed by our own loop,
// asking the settings' redirect hook before each one: a redirect the hook stops is handed
// back to the caller as the response. Bodies are streamed to a sink chunk by chunk.
//
// One client serves one thread at a time; requests run to completion on the calling thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A redirect about to be followed: its target (absolute, normalised) and every address
// already requested in this chain, the first request's included.
struct RedirectAttempt {
  std::string target;
  std::vector<std::string> requested;
};

enum class RedirectAction { Follow, Stop };

using RedirectHook = std::function<RedirectAction(const RedirectAttempt&)>;

struct ClientSettings {
  // Zero means none.
  std::chrono::milliseconds request_timeout{0};  // the whole chain, to the body's last byte
  std::chrono::milliseconds connect_timeout{0};
  // A transfer that receives (almost) nothing for this long ends with Timeout: under one byte
  // a second on average. Whole seconds; zero means none.
  std::chrono::seconds stall_timeout{0};
  RedirectHook redirect;  // empty: no redirect is followed
  std::string ca_file;    // empty: the system's trust store
  // "host:port" -> "address:port": where connections to that host really go.
  std::map<std::string, std::string> connect_to;
};

// The response that ended the chain.
struct ResponseHead {
  long status = 0;
  Headers headers;
  std::string url;  // the address it came from
  // The first header of that name (ASCII case ignored), or nullptr.
  const std::string* header(std::string_view name) const;
};

struct Response {
  ResponseHead head;
  std::string body;
};

enum class HttpErrorKind {
  Url,        // the address is no https URL
  Connect,    // no connection (name lookup, refused, TLS set-up, certificate)
  Timeout,    // a time-out ran out
  Transport,  // the transfer broke off
  Stopped,    // the sink asked to stop
  TooLarge,   // get_body: the body outgrew its limit
};

struct HttpError {
  HttpErrorKind kind;
  std::string text;
};

// Receives the response that ends the chain (never a followed redirect).
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // Before the body; false stops the transfer (the request then fails with Stopped).
  virtual bool head(const ResponseHead&) { return true; }
  // Each piece of the body in order; false stops the transfer.
  virtual bool chunk(std::string_view bytes) = 0;
};

class HttpClient {
 public:
  // Fails with a text when libcurl cannot be set up or give a handle.
  static std::expected<HttpClient, std::string> create(ClientSettings settings);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // GET `url`, streaming the final response's body to `sink`. A non-zero `timeout` bounds this
  // request as well: the shorter of it and the settings' request time-out holds.
  std::expected<ResponseHead, HttpError> get(const std::string& url, ResponseSink& sink,
                                             std::chrono::milliseconds timeout = {});

  // GET `url` and keep the whole body; TooLarge as soon as it would pass `limit` bytes.
  std::expected<Response, HttpError> get_body(const std::string& url, size_t limit);

  const ClientSettings& settings() const { return settings_; }

 private:
  struct Handle;
  HttpClient(ClientSettings settings, std::unique_ptr<Handle> handle);

  ClientSettings settings_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace bw::net

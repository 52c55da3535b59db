/*
 * Runs GET requests on one reused curl handle and follows redirects in its own loop. Each pass
 * sets up a Hop, whose callbacks gather the headers and, when the head is complete, either record
 * a redirect target or offer the head to the sink. Body bytes go to the sink only once it has
 * accepted the head. A callback ends the transfer early by returning 0, and the Hop's fields then
 * tell get() why. The deadline and the list of requested addresses span the whole chain.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <mutex>
#include <optional>

#include "net/url.h"

namespace bw::net {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool is_redirect_status(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// Independent of the locale, unlike std::tolower: 'A' is 65, and 65 + 32 = 97 is 'a'.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Returns a view into the caller's buffer. A line holding only CR LF becomes empty, which
// on_header takes as the end of a head.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Name lookup, refused connections and TLS set-up all count as Connect. A code not listed here,
// such as a broken receive, becomes Transport.
HttpErrorKind kind_of(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpErrorKind::Url;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return HttpErrorKind::Connect;
    default:
      return HttpErrorKind::Transport;
  }
}

// One request of a chain: collects the head, decides whether it is a redirect to follow,
// and otherwise hands head and body to the sink.
struct Hop {
  // These pointers are borrowed: get() sets them before the transfer, and their targets must stay
  // unchanged until it ends.
  CURL* easy = nullptr;
  const Url* current = nullptr;
  const ClientSettings* settings = nullptr;
  const std::vector<std::string>* requested = nullptr;
  ResponseSink* sink = nullptr;

  ResponseHead head;
  bool head_done = false;
  // Set only when the hook agreed to the redirect. get() then requests this address, and the sink
  // sees nothing of the present response.
  std::optional<Url> follow;
  bool sink_stopped = false;
  // An exception must not pass through curl's C code, so the callbacks catch it and leave its text
  // here for get() to return.
  std::optional<std::string> callback_error;

  // False ends the transfer: a redirect to follow, or a sink that declined the head.
  bool finish_head() {
    // Set before anything else, so that later header lines count as trailers and the head is not
    // finished twice.
    head_done = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    head.url = current->href();
    // A redirect with no Location, with one that does not parse, or that the hook declines (or no
    // hook is set) falls through to the sink as an ordinary final response.
    if (is_redirect_status(head.status)) {
      if (const std::string* location = head.header("location")) {
        if (auto target = parse_url(*location, current)) {
          RedirectAttempt attempt{target->href(), *requested};
          if (settings->redirect && settings->redirect(attempt) == RedirectAction::Follow) {
            follow = std::move(target);
            return false;
          }
        }
      }
    }
    if (!sink->head(head)) {
      sink_stopped = true;
      return false;
    }
    return true;
  }

  size_t on_header(std::string_view line) {
    if (head_done) return line.size();  // trailers
    std::string_view text = trim(line);
    if (text.starts_with("HTTP/")) {
      head.headers.clear();  // a new response head (after an interim 1xx one)
      return line.size();
    }
    if (text.empty()) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      // An interim answer such as 100 also ends with a blank line. The final head is still to
      // come, and its status line clears the headers gathered so far.
      if (status >= 100 && status < 200) return line.size();
      return finish_head() ? line.size() : 0;
    }
    // The first colon splits the line, so "Host: h:8443" gives "Host" and "h:8443". A line without
    // a colon is skipped.
    size_t colon = text.find(':');
    if (colon != std::string_view::npos)
      head.headers.emplace_back(std::string(trim(text.substr(0, colon))),
                                std::string(trim(text.substr(colon + 1))));
    return line.size();
  }

  size_t on_body(std::string_view bytes) {
    if (!head_done && !finish_head()) return 0;
    if (sink_stopped) return 0;
    if (!sink->chunk(bytes)) {
      sink_stopped = true;
      return 0;
    }
    return bytes.size();
  }

  static size_t header_cb(char* data, size_t size, size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    try {
      return hop->on_header(std::string_view(data, size * n));
    } catch (const std::exception& e) {
      hop->callback_error = e.what();
    } catch (...) {
      hop->callback_error = "unknown error";
    }
    return 0;
  }

  static size_t write_cb(char* data, size_t size, size_t n, void* user) {
    auto* hop = static_cast<Hop*>(user);
    try {
      return hop->on_body(std::string_view(data, size * n));
    } catch (const std::exception& e) {
      hop->callback_error = e.what();
    } catch (...) {
      hop->callback_error = "unknown error";
    }
    return 0;
  }
};

class BodyCollector : public ResponseSink {
 public:
  explicit BodyCollector(size_t limit) : limit_(limit) {}
  bool chunk(std::string_view bytes) override {
    // Tested before appending, so the body never exceeds the limit: with a limit of 10 and 8 bytes
    // held, 2 more fit, but 3 are refused whole.
    if (body.size() + bytes.size() > limit_) {
      too_large = true;
      return false;
    }
    body.append(bytes);
    return true;
  }
  std::string body;
  bool too_large = false;

 private:
  size_t limit_;
};

}  // namespace

const std::string* ResponseHead::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (equal_ignoring_case(n, name)) return &v;
  return nullptr;
}

struct HttpClient::Handle {
  std::unique_ptr<CURL, EasyDeleter> easy;
  // curl does not copy this list when the option is set, so it has to live as long as requests use
  // it.
  Slist connect_to;
};

std::expected<HttpClient, std::string> HttpClient::create(ClientSettings settings) {
  // The global set-up runs once per process, even when threads race here. Its result is kept, so
  // after a failure every later call fails too.
  static std::once_flag once;
  static CURLcode init_rc = CURLE_OK;
  std::call_once(once, [] { init_rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init_rc != CURLE_OK) return std::unexpected(curl_easy_strerror(init_rc));
  auto handle = std::make_unique<Handle>();
  handle->easy.reset(curl_easy_init());
  if (!handle->easy) return std::unexpected("cannot create an HTTP handle");
  for (const auto& [from, to] : settings.connect_to) {
    std::string entry = from + ":" + to;
    // Appending to an existing list returns the same head, so ownership is taken only for the
    // first entry. On failure curl leaves the old list intact and the handle still frees it.
    curl_slist* next = curl_slist_append(handle->connect_to.get(), entry.c_str());
    if (!next) return std::unexpected("out of memory");
    if (!handle->connect_to) handle->connect_to.reset(next);
  }
  return HttpClient(std::move(settings), std::move(handle));
}

HttpClient::HttpClient(ClientSettings settings, std::unique_ptr<Handle> handle)
    : settings_(std::move(settings)), handle_(std::move(handle)) {}
// Defaulted here, where Handle is complete, because unique_ptr needs the full type to delete it.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<ResponseHead, HttpError> HttpClient::get(const std::string& url, ResponseSink& sink,
                                                       std::chrono::milliseconds timeout) {
  auto first = parse_url(url);
  if (!first) return std::unexpected(HttpError{HttpErrorKind::Url, "not an https address"});
  std::chrono::milliseconds limit = settings_.request_timeout;
  // The shorter positive value wins: with 30 s in the settings, 10 s gives 10 s and 60 s leaves 30
  // s. With no limit in the settings, a positive `timeout` applies alone.
  if (timeout.count() > 0 && (limit.count() <= 0 || timeout < limit)) limit = timeout;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  CURL* easy = handle_->easy.get();
  std::vector<std::string> requested;
  Url current = std::move(*first);
  for (;;) {
    long timeout_ms = 0;
    if (limit.count() > 0) {
      // Each hop gets only what is left: of 10 s, a first hop that took 4 s leaves 6 s. Zero has
      // to end the request here, since curl reads a time-out of 0 as none.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0)
        return std::unexpected(HttpError{HttpErrorKind::Timeout, "request time-out"});
      timeout_ms = static_cast<long>(left.count());
    }
    // Recorded before the transfer, so the hook's list includes the address that sent the
    // redirect.
    requested.push_back(current.href());
    Hop hop;
    hop.easy = easy;
    hop.current = &current;
    hop.settings = &settings_;
    hop.requested = &requested;
    hop.sink = &sink;

    char error[CURL_ERROR_SIZE] = {};
    const std::string target = current.request_url();
    // Drops every option of the previous hop, including pointers to its locals. Open connections
    // survive a reset, so a redirect to the same host can reuse one.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    // If curl followed redirects itself, the hook would not be asked.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM time-outs
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    if (timeout_ms > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
    if (settings_.connect_timeout.count() > 0)
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(settings_.connect_timeout.count()));
    if (settings_.stall_timeout.count() > 0) {
      // Together these two options end a transfer that averages under one byte a second for the
      // given time.
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(settings_.stall_timeout.count()));
    }
    if (!settings_.ca_file.empty())
      curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.ca_file.c_str());
    if (handle_->connect_to) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, handle_->connect_to.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Hop::header_cb);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::write_cb);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);

    CURLcode rc = curl_easy_perform(easy);
    if (hop.callback_error)
      return std::unexpected(HttpError{HttpErrorKind::Transport, *hop.callback_error});
    // Has to come before the test of `rc`: the callback that stopped this hop returned 0, so curl
    // reports a write error although the redirect is wanted.
    if (hop.follow) {
      current = std::move(*hop.follow);
      continue;
    }
    if (hop.sink_stopped)
      return std::unexpected(HttpError{HttpErrorKind::Stopped, "stopped by the receiver"});
    if (rc != CURLE_OK) {
      // curl may leave the buffer empty, in which case the general text for the code is used.
      std::string text = error[0] ? error : curl_easy_strerror(rc);
      return std::unexpected(HttpError{kind_of(rc), std::move(text)});
    }
    // Reached when the transfer succeeded but neither a blank line nor a body completed the head.
    // The same choice between redirect and sink is made now.
    if (!hop.head_done && !hop.finish_head()) {
      if (hop.follow) {
        current = std::move(*hop.follow);
        continue;
      }
      return std::unexpected(HttpError{HttpErrorKind::Stopped, "stopped by the receiver"});
    }
    return std::move(hop.head);
  }
}

std::expected<Response, HttpError> HttpClient::get_body(const std::string& url, size_t limit) {
  BodyCollector collector(limit);
  auto head = get(url, collector);
  if (!head) {
    // The collector's refusal comes back from get() as Stopped; its flag turns that into TooLarge.
    if (collector.too_large)
      return std::unexpected(HttpError{HttpErrorKind::TooLarge, "the body is too large"});
    return std::unexpected(std::move(head.error()));
  }
  return Response{std::move(*head), std::move(collector.body)};
}

}  // namespace bw::net

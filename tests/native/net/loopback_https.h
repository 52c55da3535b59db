// Test support: a throw-away certificate authority and server certificate made with the
// openssl command for the given host names, and a loopback HTTPS server (Node) answering
// fixed routes. Clients reach it through a CA file and a connect-to map.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace bw::testing {

// Runs a program (found on PATH) with its output discarded; its exit status.
inline int run_quietly(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process with a pipe to its standard input and one from its standard output.
// Closing the input asks it to end; it is waited for, and killed (by its id) if it hangs.
struct ChildProcess {
  pid_t pid = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (stdin_fd >= 0) ::close(stdin_fd);
    if (stdout_fd >= 0) ::close(stdout_fd);
    if (pid <= 0) return;
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return;
      ::usleep(50 * 1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
};

class LoopbackHttps {
 public:
  // `script` is the server to run (default: loopback_https_server.mjs beside this file); it is
  // given the directory holding the key, certificate and routes.json.
  LoopbackHttps(const std::vector<std::string>& hosts, const nlohmann::json& routes,
                std::filesystem::path script = {})
      : hosts_(hosts), script_(std::move(script)) {
    const auto& d = dir_.path();
    std::string san = "subjectAltName=";
    for (size_t i = 0; i < hosts.size(); ++i) san += (i ? ",DNS:" : "DNS:") + hosts[i];
    std::ofstream(d / "ext.cnf") << san << "\nbasicConstraints=CA:FALSE\n"
                                 << "extendedKeyUsage=serverAuth\n";
    std::ofstream(d / "routes.json") << routes.dump();
    const std::vector<std::vector<std::string>> steps = {
        {"openssl",
         "req",
         "-x509",
         "-newkey",
         "ec",
         "-pkeyopt",
         "ec_paramgen_curve:prime256v1",
         "-nodes",
         "-keyout",
         "ca.key",
         "-out",
         "ca.pem",
         "-days",
         "2",
         "-subj",
         "/CN=Brindlewick test CA",
         "-addext",
         "basicConstraints=critical,CA:TRUE",
         "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", "key.pem", "-out", "server.csr", "-subj", "/CN=" + hosts.front()},
        {"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "cert.pem", "-days", "2", "-extfile", "ext.cnf"},
    };
    for (const auto& step : steps)
      if (run_quietly(step, d) != 0) throw std::runtime_error("openssl failed: " + step[1]);
    start_server();
  }

  LoopbackHttps(const LoopbackHttps&) = delete;
  LoopbackHttps& operator=(const LoopbackHttps&) = delete;

  int port() const { return port_; }
  // The server's directory: key, certificate, routes.json and requests.log.
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }
  // Every host on port 443 goes to the loopback server.
  std::map<std::string, std::string> connect_to() const {
    std::map<std::string, std::string> out;
    for (const auto& h : hosts_) out[h + ":443"] = "127.0.0.1:" + std::to_string(port_);
    return out;
  }
  // "host path" per request so far, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    std::ifstream in(dir_.path() / "requests.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void clear_requests() const { std::filesystem::remove(dir_.path() / "requests.log"); }

 private:
  void start_server() {
    int in_pipe[2], out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::string script = (script_.empty() ? std::filesystem::path(BW_TEST_SOURCE_DIR) / "native/net" /
                                                "loopback_https_server.mjs"
                                          : script_)
                             .string();
    std::string dir = dir_.path().string();
    std::vector<char*> args = {const_cast<char*>("node"), script.data(), dir.data(), nullptr};
    int rc = posix_spawnp(&child_.pid, "node", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    child_.stdin_fd = in_pipe[1];
    child_.stdout_fd = out_pipe[0];
    if (rc != 0) {
      child_.pid = -1;
      throw std::runtime_error("cannot start node");
    }
    std::string line;
    while (line.find('\n') == std::string::npos) {
      pollfd pfd{child_.stdout_fd, POLLIN, 0};
      if (::poll(&pfd, 1, 20000) <= 0) throw std::runtime_error("the server did not start");
      char buf[256];
      ssize_t n = ::read(child_.stdout_fd, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("the server ended before listening");
      line.append(buf, static_cast<size_t>(n));
    }
    if (std::sscanf(line.c_str(), "port %d", &port_) != 1)
      throw std::runtime_error("unexpected server output: " + line);
  }

  test::TempDir dir_;
  std::vector<std::string> hosts_;
  std::filesystem::path script_;
  ChildProcess child_;  // after dir_: ends before the directory is removed
  int port_ = 0;
};

}  // namespace bw::testing

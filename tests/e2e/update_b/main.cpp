// The "newer release" of the self-update test. Started by the updater in place of the program,
// it writes one JSON line to $BW_UPDATE_B_MARKER: {"exe": its executable, "handoff": [each
// ORRINVALE_HANDOFF value], "fds": [its open descriptors]}.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

int main() {
  const char* marker = std::getenv("BW_UPDATE_B_MARKER");
  if (!marker) return 2;
  std::vector<int> fds;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      int fd = std::atoi(e->d_name);
      if (fd != own) fds.push_back(fd);
    }
    ::closedir(d);
  }
  char exe[4096] = {};
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string out =
      "{\"exe\":\"" + std::string(exe, n > 0 ? static_cast<size_t>(n) : 0) + "\",\"handoff\":[";
  bool first = true;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "ORRINVALE_HANDOFF=", 18) != 0) continue;
    out += std::string(first ? "" : ",") + "\"" + (*e + 18) + "\"";
    first = false;
  }
  out += "],\"fds\":[";
  for (size_t i = 0; i < fds.size(); ++i) out += (i ? "," : "") + std::to_string(fds[i]);
  out += "]}\n";
  FILE* f = std::fopen(marker, "w");
  if (!f) return 1;
  std::fputs(out.c_str(), f);
  std::fclose(f);
  return 0;
}

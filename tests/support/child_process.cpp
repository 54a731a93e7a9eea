/*
 * Runs a function in a forked copy of the process and brings its string back through a pipe. The
 * child limits its own address space, measures its peak memory around the call, and writes the
 * growth on one line with the output after it. The parent reads to end of file, reaps the child,
 * and accepts the text only on exit status 0.
 */
#include "tests/support/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testchild {
namespace {

// The process's present address space (VmSize), in bytes; 0 when unknown.
std::uint64_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

long PeakRssKb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void WriteAll(int fd, const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += std::size_t(n);
  }
}

}  // namespace

bool LimitAddressSpace(std::uint64_t headroom_bytes) {
  const std::uint64_t now = AddressSpaceBytes();
  if (now == 0) return false;
  const struct rlimit limit = {now + headroom_bytes, now + headroom_bytes};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

Result Run(const std::function<std::string()>& body, std::uint64_t headroom_bytes, int timeout_seconds) {
  Result result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  // Pending stdio output is flushed first, or the child would inherit a copy of it and could print
  // it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    alarm(static_cast<unsigned>(timeout_seconds));  // SIGALRM ends a hang
    if (!LimitAddressSpace(headroom_bytes)) _exit(2);
    const long before = PeakRssKb();
    std::string output;
    try {
      output = body();
    } catch (...) {
      _exit(3);  // never back into the test program's own run
    }
    WriteAll(fds[1], std::to_string(PeakRssKb() - before) + "\n" + output);
    _exit(0);
  }
  // The parent has to give up its write end, or the read loop below would never see end of file.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  // Reading comes before waitpid, since a child with more output than the pipe holds blocks in
  // write until someone drains it.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Only the first newline separates, so the output may hold newlines of its own.
  const std::size_t newline = text.find('\n');
  result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && newline != std::string::npos;
  if (result.finished) {
    result.peak_growth_kb = std::stol(text.substr(0, newline));
    result.output = text.substr(newline + 1);
  }
  return result;
}

}  // namespace testchild

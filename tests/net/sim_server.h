// kq9sim serving on a free loopback port for a test, with its transcript.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct sim_server {
  pid_t pid = -1;
  std::string port, log, dir;
  // mode: "--rfc2217" or "--listen"; more: further options, or null.
  explicit sim_server(const char* mode, const char* more = nullptr) {
    char tmpl[] = "/tmp/sim_server.XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    log = dir + "/log";
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 1);
      close(p[0]);
      std::string sim = std::string(KQ_BINARY_DIR) + "/kq9sim";
      execl(sim.c_str(), "kq9sim", mode, "0", "--log", log.c_str(), more, nullptr);
      _exit(127);
    }
    close(p[1]);
    std::string line;  // "kq9sim: serving ... on 127.0.0.1:PORT"
    char c;
    while (read(p[0], &c, 1) == 1 && c != '\n') line += c;
    close(p[0]);
    if (line.find(':') != std::string::npos) port = line.substr(line.rfind(':') + 1);
  }
  // The transcript stays readable after stop(); its folder goes with the server.
  ~sim_server() {
    stop();
    if (dir.empty()) return;
    unlink(log.c_str());
    rmdir(dir.c_str());
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  std::string transcript() const {
    std::ifstream f(log);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

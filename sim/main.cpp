// kq9sim: a KQ-9 device programmer simulator for trying KQ without one.
#include <cstdio>

#include "cli/cli.h"
#include "sim/sim.h"

int main(int argc, char** argv) {
  // --help stays with the options (sim_usage); --version is answered here.
  if (argc > 1 && std::string(argv[1]) == "--version")
    return cli_info(argc, argv, "", "kq9sim, a KQ-9 device programmer simulator V1.0", 0);
  std::string err;
  int r = sim_parse(argc, argv, &sim, &err);
  if (r != 0) {
    if (r < 0) std::fprintf(stderr, "kq9sim: %s\n", err.c_str());
    if (r > 0) return cli_out("kq9sim", "--help", sim_usage());
    std::fputs(sim_usage().c_str(), stderr);
    return 2;
  }
  if (sim_open(&err) != 0) {
    std::fprintf(stderr, "kq9sim: %s\n", err.c_str());
    sim_close();
    return 1;
  }
  int status = sim.listen.empty() ? sim_run() : serve_run();
  sim_close();
  return status;
}

// Runs the rompad program in batch mode in a folder of its own: exit
// status, standard output and standard error of one command line.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "run.h"
#include "tests/files.h"

const std::string ROMPAD = std::string(KQ_BINARY_DIR) + "/rompad";

struct ran {
  int status = -1;
  std::string out, err;
};

class batch_cli : public tmpdir_test {
 protected:
  void put(const std::string& name, const std::string& data) { writefile(dir + "/" + name, data); }
  bool exists(const std::string& name) {
    struct stat st;
    return lstat((dir + "/" + name).c_str(), &st) == 0;
  }
  std::string read(const std::string& name) { return readfile(dir + "/" + name); }
  // args as a shell reads them, run in the folder; redirect replaces the
  // standard output's (">out").
  ran run(const std::string& args, const std::string& redirect = ">out") {
    ran r;
    std::string c = "cd '" + dir + "' && '" + ROMPAD + "' " + args + " " + redirect +
                    " 2>err </dev/null";
    int s = system(c.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = read("out");
    r.err = read("err");
    return r;
  }
};

// --help and --version, which every program answers before it does anything
// else (no file opened, no terminal or serial line touched).
#pragma once

#include <string>

// When the first argument is --help or --version, writes the usage text (and,
// with ports > 0, where COM1 .. COMports lead) or the version line and the
// build's to standard output and returns 0, the exit status; otherwise -1.
int cli_info(int argc, char** argv, const std::string& usage, const std::string& version,
             int ports);

// Writes text to standard output and flushes it: 0, or 1 after saying on
// standard error why it could not ("PROG: --help: failed to write standard
// output: No space left on device"), so that help piped into a full disk or
// a closed pipe fails as any other output would.
int cli_out(const char* prog, const char* what, const std::string& text);

// The host device behind each COM port, one line each: "  COM1  /dev/ttyS0".
std::string cli_ports(int ports);

// The build: "kq9tools 1.0.0 (git 1a2b3c4)".
std::string cli_build();

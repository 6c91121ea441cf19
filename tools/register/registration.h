// The registration commands as plain functions: what to do comes in as Options, what happened
// goes out as an Outcome, and the program around them only parses and prints.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "register/manifest.h"

namespace quarn::reg {

struct Options {
  std::string command;  // install, uninstall, status, doctor, manifest or locations
  std::vector<std::string> browsers;
  std::vector<std::string> chromium_ids;
  std::vector<std::string> firefox_ids;
  std::string host_path;  // empty: the host installed beside this tool
  std::string user_data_dir;
  std::string name = kDefaultHostName;
  bool system = false;
  // install and uninstall: a Flatpak browser gets a manifest in its sandbox whose program runs
  // the host through flatpak-spawn, which the user must then let it call (a weaker sandbox).
  bool weaken_flatpak_sandbox = false;
};

// What a command had to say, line by line, and the exit status it ends with: 0 done, 1 a
// manifest could not be written or is broken (doctor: a browser cannot reach the host), 2 the
// command line was wrong.
struct Outcome {
  std::vector<std::string> lines;
  int exit_status = 0;
};

extern const char* const kUsage;

// The options of a command line (without the program name); otherwise what to print instead:
// the usage for --help (status 0), or why the command line is wrong (status 2).
Result<Options, Outcome> parse_arguments(const std::vector<std::string>& args);

// Runs the command of `options`, which parse_arguments accepted.
Outcome run_command(const Options& options);

}  // namespace quarn::reg

#pragma once

// The command line of the project's programs. None of them takes options
// yet: each answers --help with its usage, and any other argument with one
// line that names it and the usage, so that a mistyped option never runs
// the program as if it had not been given.

#include <cstdio>
#include <optional>
#include <string_view>

namespace velunor::program {

// The exit status the program ends with before it does anything: 0 after
// --help (the usage on standard output), 2 after an argument it does not
// know (on standard error); none when it was given no argument.
inline std::optional<int> answer_arguments(int argc, char** argv, std::string_view usage) {
  if (argc < 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  std::string_view program = argv[0] != nullptr ? argv[0] : "velunor";
  if (const auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  std::fprintf(stderr, "%.*s: unknown argument \"%.*s\"\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(argument.size()), argument.data());
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return 2;
}

}  // namespace velunor::program

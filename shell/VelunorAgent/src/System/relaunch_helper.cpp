#include "VelunorAgent/System/relaunch_helper.hpp"

namespace VelunorAgent::RelaunchHelper {

namespace {

// The text as one single-quoted word of the shell.
std::string quoted(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  return word + "'";
}

}  // namespace

std::string script(const Tools& tools) {
  const auto kill = quoted(tools.kill);
  const auto sleep = quoted(tools.sleep);
  const auto codesign = quoted(tools.codesign);
  const auto open = quoted(tools.open);
  const auto hdiutil = quoted(tools.hdiutil);
  std::string text;
  // Waits at most 300 times 0.2 seconds for the old process to end, and
  // gives up silently after that.
  text += "waits=0\n";
  text += "while " + kill + " -0 \"$VELUNOR_PID\" 2>/dev/null; do\n";
  text += "  [ \"$waits\" -lt 300 ] || exit 0\n";
  text += "  " + sleep + " 0.2\n";
  text += "  waits=$((waits + 1))\n";
  text += "done\n";
  text += codesign +
          " --verify --strict --deep --all-architectures --test-requirement \"=$VELUNOR_REQUIREMENT\" -- "
          "\"$VELUNOR_APPLICATION\" || exit 1\n";
  text += open + " \"$VELUNOR_APPLICATION\" || exit 1\n";
  text += "[ -n \"$VELUNOR_VOLUME\" ] || exit 0\n";
  // Detaches only a disk image still attached at the volume: a listing
  // line whose last tab-separated field is the volume's path.
  text += "tab=$(printf '\\t')\n";
  text += "listing=$(" + hdiutil + " info) || listing=\n";
  text += "attached=0\n";
  text += "while IFS= read -r line; do\n";
  text += "  [ \"${line##*\"$tab\"}\" = \"$VELUNOR_VOLUME\" ] && attached=1\n";
  text += "done <<LISTING\n";
  text += "$listing\n";
  text += "LISTING\n";
  text += "[ \"$attached\" = 1 ] && " + hdiutil + " detach -quiet \"$VELUNOR_VOLUME\"\n";
  text += "exit 0\n";
  return text;
}

std::vector<std::string> arguments(const Tools& tools) { return {"-c", script(tools)}; }

VelunorPlatform::ProcessEnvironment environment(std::int32_t pid, const std::string& application,
                                                const std::string& volume, const std::string& requirement) {
  return {{"VELUNOR_PID", std::to_string(pid)},
          {"VELUNOR_APPLICATION", application},
          {"VELUNOR_VOLUME", volume},
          {"VELUNOR_REQUIREMENT", requirement}};
}

}  // namespace VelunorAgent::RelaunchHelper

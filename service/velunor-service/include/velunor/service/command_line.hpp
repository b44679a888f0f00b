#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/service/service.hpp"

namespace velunor::service::command_line {

inline constexpr std::string_view kUsage =
    "Usage: velunor-service [--listen ADDRESS:PORT] [--data DIR] [--policy FILE]\n"
    "                       [--recogniser whisper|pocketsphinx] [--model DIR]\n"
    "       velunor-service --fetch-model NAME\n"
    "\n"
    "The embedded Velunor dictation service for the signed-in user of this computer.\n"
    "\n"
    "  --listen ADDRESS:PORT  where to answer (default 127.0.0.1:8477); an address other\n"
    "                         than loopback is used only when named here, with a warning\n"
    "  --data DIR             the database and the certificate authority\n"
    "                         (default $XDG_DATA_HOME/velunor-service)\n"
    "  --policy FILE          the application policy the service hands to clients\n"
    "                         (default: the built-in floor)\n"
    "  --recogniser NAME      what recognises speech: whisper (the default), a speech\n"
    "                         model that writes capitals, punctuation and digits itself\n"
    "                         (about 230 MB with the default openai/whisper-base.en,\n"
    "                         whose weights file is 277 MB), or pocketsphinx,\n"
    "                         whose model comes with the system (about 100 MB a\n"
    "                         dictation)\n"
    "  --model DIR            the speech model's folder (model.safetensors, config.json,\n"
    "                         generation_config.json, vocab.json, merges.txt and\n"
    "                         added_tokens.json as the model hub publishes them);\n"
    "                         without it the service fetches its default model\n"
    "                         from the model hub into\n"
    "                         $XDG_CACHE_HOME/velunor-service/models when first needed\n"
    "  --fetch-model NAME     only fetches that model (e.g. openai/whisper-small.en)\n"
    "                         into that folder and says where it is\n"
    "  --help                 this text\n"
    "\n"
    "Clients trust DIR/ca.pem for this service's origin. Sign-in codes are shown only\n"
    "in a desktop notification on the session bus of the user it runs as, never here\n"
    "or in the log: a service on one's own computer sends no mail. Only that user may\n"
    "ask for a code.\n";

enum class RecogniserKind : std::uint8_t { pocketsphinx, whisper };

// Which recogniser the live sessions use, and where its model lies.
struct Recognition {
  RecogniserKind kind = RecogniserKind::whisper;
  std::optional<std::filesystem::path> model_folder;
  // A model to fetch, and nothing else.
  std::optional<std::string> fetch_model;
};

// What the arguments ask for: the options, or the usage text.
struct Parsed {
  Recognition recognition;
  bool help = false;
  ServiceOptions options;
  // Said before the service starts: an address that is not loopback.
  std::optional<std::string> warning;
};

// The arguments after the program's name; the error line otherwise.
// `environment` answers the XDG_DATA_HOME and HOME variables.
std::expected<Parsed, std::string> parse(const std::vector<std::string_view>& arguments,
                                         const std::function<std::optional<std::string>(const char*)>& environment);

}  // namespace velunor::service::command_line

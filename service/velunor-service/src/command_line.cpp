#include "velunor/service/command_line.hpp"
#include "velunor/service/desktop/code_notice.hpp"

#include <boost/asio/ip/address.hpp>

#include <charconv>

namespace velunor::service::command_line {
namespace {

std::expected<http::ListenAddress, std::string> listen_address(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    return std::unexpected("--listen wants ADDRESS:PORT, not " + std::string(text));
  std::string_view host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port_text = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    return std::unexpected("--listen wants a port from 0 to 65535, not " + std::string(port_text));
  }
  boost::system::error_code invalid;
  const auto address = boost::asio::ip::make_address(std::string(host), invalid);
  if (invalid) return std::unexpected("--listen wants an IP address, not " + std::string(host));
  return http::ListenAddress{address.to_string(), static_cast<std::uint16_t>(port)};
}

}  // namespace

std::expected<Parsed, std::string> parse(const std::vector<std::string_view>& arguments,
                                         const std::function<std::optional<std::string>(const char*)>& environment) {
  Parsed out;
  std::optional<std::filesystem::path> data;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      out.help = true;
      return out;
    }
    if (argument != "--listen" && argument != "--data" && argument != "--policy" && argument != "--recogniser" &&
        argument != "--model" && argument != "--fetch-model") {
      return std::unexpected("unknown argument " + std::string(argument) + " (see --help)");
    }
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
      return std::unexpected(std::string(argument) + " needs a value");
    }
    const auto value = arguments[++i];
    if (argument == "--listen") {
      auto listen = listen_address(value);
      if (!listen) return std::unexpected(listen.error());
      out.options.listen = *listen;
      const auto address = boost::asio::ip::make_address(listen->address);
      if (!address.is_loopback()) {
        out.warning = "answering on " + listen->address +
                      ", which is not a loopback address: other computers can reach this service";
      }
    } else if (argument == "--recogniser") {
      if (value == "whisper") {
        out.recognition.kind = RecogniserKind::whisper;
      } else if (value == "pocketsphinx") {
        out.recognition.kind = RecogniserKind::pocketsphinx;
      } else {
        return std::unexpected("--recogniser wants whisper or pocketsphinx, not " + std::string(value));
      }
    } else if (argument == "--fetch-model") {
      out.recognition.fetch_model = std::string(value);
    } else if (argument == "--model") {
      out.recognition.model_folder = std::filesystem::path(value);
    } else if (argument == "--data") {
      data = std::filesystem::path(value);
    } else {
      out.options.policy_file = std::filesystem::path(value);
    }
  }
  if (!data) {
    if (auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
      data = std::filesystem::path(*xdg) / "velunor-service";
    } else if (auto home = environment("HOME"); home && !home->empty()) {
      data = std::filesystem::path(*home) / ".local/share/velunor-service";
    } else {
      return std::unexpected(std::string("no data folder: give --data, or set HOME"));
    }
  }
  out.options.data_folder = *data;
  out.options.session_bus = desktop::session_bus_address(environment);
  return out;
}

}  // namespace velunor::service::command_line

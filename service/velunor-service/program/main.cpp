// velunor-service: the embedded dictation service, run by the app's user
// unit or by hand. Stops on SIGTERM or SIGINT, within a few seconds
// however slow its clients; ignores SIGPIPE.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "velunor/service/command_line.hpp"
#include "velunor/service/recognition/model_download.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"
#include "velunor/service/service.hpp"

namespace {

using namespace velunor::service;
using Environment = std::function<std::optional<std::string>(const char*)>;

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

// A download's progress: a bar on a terminal, otherwise a line in the log
// at every tenth of each file.
recognition::DownloadProgress progress_to(const log::Log& log) {
  struct Shown {
    std::string file;
    std::uint64_t step = 0;
  };
  auto shown = std::make_shared<Shown>();
  const bool terminal = isatty(STDERR_FILENO) == 1;
  return [shown, terminal, log](std::string_view file, std::uint64_t done, std::uint64_t total) {
    if (total == 0) return;
    const auto steps = terminal ? 100u : 10u;
    const auto step = done * steps / total;
    if (file == shown->file && step == shown->step) return;
    shown->file = file;
    shown->step = step;
    const auto percent = std::to_string(done * 100 / total) + "%";
    if (!terminal)
      return log.notice("fetching the speech model: " + std::string(file) + " " + percent + " of " + megabytes(total));
    const auto filled = static_cast<std::size_t>(done * 30 / total);
    std::fprintf(stderr, "\rvelunor-service: fetching %s [%s%s] %s of %s", std::string(file).c_str(),
                 std::string(filled, '#').c_str(), std::string(30 - filled, ' ').c_str(), percent.c_str(),
                 megabytes(total).c_str());
    if (done >= total) std::fputc('\n', stderr);
  };
}

int fetch_only(const std::string& name, const Environment& environment, const log::Log& log) {
  const auto cache = recognition::model_cache(environment);
  if (!cache) {
    log.error("no folder for models: set HOME or XDG_CACHE_HOME");
    return 1;
  }
  auto fetched =
      recognition::fetch_model(name, *cache, recognition::ModelHub::from_environment(environment), progress_to(log));
  if (!fetched) {
    log.error(fetched.error());
    return 1;
  }
  log.notice("the speech model " + name + " is in " + fetched->string());
  return 0;
}

// The live sessions recognise with the speech model: the one given, or the
// default one, fetched when it is first needed (on the decoder pool's
// worker, as the model loads). Without it they recognise with PocketSphinx,
// and the log says why in one line.
void recognise_with_whisper(const command_line::Recognition& chosen, live::LiveOptions& live_options,
                            const Environment& environment, const log::Log& log) {
  recognition::WhisperChoice choice{
      .folder = {}, .threads = recognition::compute_threads(recognition::usable_cores()), .whole_window = false};
  recognition::RecogniserFactory whisper;
  if (chosen.model_folder) {
    choice.folder = *chosen.model_folder;
    whisper = recognition::whisper_recognisers(choice);
  } else {
    const auto cache = recognition::model_cache(environment);
    const auto name = std::string(recognition::kDefaultWhisperModel);
    auto folder = cache ? recognition::model_folder(*cache, name) : std::nullopt;
    choice.folder = folder.value_or(std::filesystem::path());
    auto loaded = recognition::whisper_recognisers(choice);
    const auto hub = recognition::ModelHub::from_environment(environment);
    whisper = [cache, name, hub, loaded,
               log]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
      if (!cache) return std::unexpected(std::string("no folder for models: set HOME or XDG_CACHE_HOME"));
      auto fetched = recognition::fetch_model(name, *cache, hub, progress_to(log));
      if (!fetched) return std::unexpected(fetched.error());
      return loaded();
    };
  }
  live_options.recognisers = recognition::with_fallback(
      std::move(whisper), recognition::pocketsphinx_recognisers({}),
      [log](const std::string& why) { log.warning("recognising with PocketSphinx: " + why); });
  live_options.load_ahead = true;
  log.notice("recognising with the speech model " +
             (chosen.model_folder ? chosen.model_folder->string() : std::string(recognition::kDefaultWhisperModel)) +
             ", its products on " + recognition::blas_in_use());
}

// Where a stop's signal is told, whichever thread it reaches: threads that
// libraries start before main (the BLAS's workers) do not block it, and the
// kernel may hand a signal for the process to any thread that does not.
int stop_signals[2] = {-1, -1};

void tell_stop(int) {
  const char byte = 0;
  [[maybe_unused]] const auto written = ::write(stop_signals[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // A peer, a pipe or a child that has gone makes a write fail, never the
  // service end: the log's reader closing its end first of all.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  auto parsed = command_line::parse(arguments, environment);
  if (!parsed) {
    std::fprintf(stderr, "velunor-service: %s\n", parsed.error().c_str());
    return 2;
  }
  if (parsed->help) {
    std::fwrite(command_line::kUsage.data(), 1, command_line::kUsage.size(), stdout);
    return 0;
  }
  log::Log log;
  parsed->options.log = log;
  if (parsed->warning) log.warning(*parsed->warning);
  if (parsed->recognition.fetch_model) return fetch_only(*parsed->recognition.fetch_model, environment, log);
  if (parsed->recognition.kind == command_line::RecogniserKind::whisper)
    recognise_with_whisper(parsed->recognition, parsed->options.live, environment, log);

  // SIGTERM and SIGINT stop the service gracefully, whichever thread they
  // reach: their handler tells this thread through a pipe.
  if (::pipe2(stop_signals, O_CLOEXEC) != 0) {
    log.error("the service cannot wait for its stop: no pipe");
    return 1;
  }
  struct sigaction stop_action {};
  stop_action.sa_handler = tell_stop;
  sigemptyset(&stop_action.sa_mask);
  stop_action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &stop_action, nullptr);
  ::sigaction(SIGINT, &stop_action, nullptr);

  // Each connection takes a descriptor, and the connection cap is half the
  // soft limit: it is raised to the hard one first (where the hard one
  // cannot be reached, the soft one stays as it is).
  if (rlimit descriptors{};
      ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
  }

  const auto folder = parsed->options.data_folder;
  const auto listen = parsed->options.listen;
  auto service = Service::start(std::move(parsed->options));
  if (!service) {
    log.error(service.error());
    return 1;
  }
  log.notice("answering on https://" +
             (listen.address.find(':') != std::string::npos ? "[" + listen.address + "]" : listen.address) + ":" +
             std::to_string((*service)->port()) + "; clients trust " + (folder / "ca.pem").string());
  char told = 0;
  while (::read(stop_signals[0], &told, 1) < 0 && errno == EINTR) {
  }
  log.notice("stopping");
  (*service)->stop();
  service->reset();
  log.notice("stopped");
  return 0;
}

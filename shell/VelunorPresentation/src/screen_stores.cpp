#include "VelunorPresentation/screen_stores.hpp"

#include <utility>

namespace VelunorPresentation {

using VelunorScreenSupport::screenStore;

std::shared_ptr<AccountStore> accountStore(VelunorPlatform::MainQueue& main,
                                           std::shared_ptr<VelunorCore::AccountScreenProtocol> account) {
  return screenStore<VelunorCore::AccountState, VelunorCore::AccountIntent>(main, std::move(account));
}

std::shared_ptr<BarStore> barStore(VelunorPlatform::MainQueue& main,
                                   std::shared_ptr<VelunorCore::BarScreenProtocol> bar) {
  return screenStore<VelunorCore::BarState, VelunorCore::BarIntent>(main, std::move(bar));
}

std::shared_ptr<DictionaryStore> dictionaryStore(VelunorPlatform::MainQueue& main,
                                                 std::shared_ptr<VelunorCore::DictionaryScreenProtocol> dictionary) {
  return screenStore<VelunorCore::DictionaryState, VelunorCore::DictionaryIntent>(main, std::move(dictionary));
}

std::shared_ptr<SnippetsStore> snippetsStore(VelunorPlatform::MainQueue& main,
                                             std::shared_ptr<VelunorCore::SnippetsScreenProtocol> snippets) {
  return screenStore<VelunorCore::SnippetsState, VelunorCore::SnippetsIntent>(main, std::move(snippets));
}

std::shared_ptr<TemplatesStore> templatesStore(VelunorPlatform::MainQueue& main,
                                               std::shared_ptr<VelunorCore::TemplatesScreenProtocol> templates) {
  return screenStore<VelunorCore::TemplatesState, VelunorCore::TemplatesIntent>(main, std::move(templates));
}

std::shared_ptr<HomeStore> homeStore(VelunorPlatform::MainQueue& main,
                                     std::shared_ptr<VelunorCore::HomeScreenProtocol> home) {
  return screenStore<VelunorCore::HomeState, VelunorCore::HomeIntent>(main, std::move(home));
}

std::shared_ptr<MicrophoneRowsStore> rowsStore(VelunorPlatform::MainQueue& main,
                                               std::shared_ptr<VelunorCore::MicrophoneInputsScreenProtocol> rows) {
  return screenStore<VelunorCore::MicrophoneInputsState, VelunorCore::MicrophoneInputsIntent>(main, std::move(rows));
}

std::shared_ptr<ServiceStore> serviceStore(VelunorPlatform::MainQueue& main,
                                           std::shared_ptr<VelunorCore::ServiceScreenProtocol> service) {
  return screenStore<VelunorCore::ServiceState, VelunorCore::ServiceIntent>(main, std::move(service));
}

std::shared_ptr<ProblemReportStore> problemReportStore(
    VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorCore::ProblemReportScreenProtocol> report) {
  return screenStore<VelunorCore::ProblemReportState, VelunorCore::ProblemReportIntent>(main, std::move(report));
}

}  // namespace VelunorPresentation

#pragma once

#include <memory>

#include "VelunorCore/generated/content_screens_objects.hpp"
#include "VelunorCore/generated/screen_objects_objects.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorScreenSupport/screen_store.hpp"

// The stores of the screens whose views this module draws, each over its
// screen object, which the store keeps alive.
namespace VelunorPresentation {

using AccountStore = VelunorScreenSupport::ScreenStore<VelunorCore::AccountState, VelunorCore::AccountIntent>;
using DictionaryStore = VelunorScreenSupport::ScreenStore<VelunorCore::DictionaryState, VelunorCore::DictionaryIntent>;
using SnippetsStore = VelunorScreenSupport::ScreenStore<VelunorCore::SnippetsState, VelunorCore::SnippetsIntent>;
using TemplatesStore = VelunorScreenSupport::ScreenStore<VelunorCore::TemplatesState, VelunorCore::TemplatesIntent>;
using BarStore = VelunorScreenSupport::ScreenStore<VelunorCore::BarState, VelunorCore::BarIntent>;
using HomeStore = VelunorScreenSupport::ScreenStore<VelunorCore::HomeState, VelunorCore::HomeIntent>;
using MicrophoneRowsStore =
    VelunorScreenSupport::ScreenStore<VelunorCore::MicrophoneInputsState, VelunorCore::MicrophoneInputsIntent>;
using ServiceStore = VelunorScreenSupport::ScreenStore<VelunorCore::ServiceState, VelunorCore::ServiceIntent>;
using ProblemReportStore =
    VelunorScreenSupport::ScreenStore<VelunorCore::ProblemReportState, VelunorCore::ProblemReportIntent>;

std::shared_ptr<AccountStore> accountStore(VelunorPlatform::MainQueue& main,
                                           std::shared_ptr<VelunorCore::AccountScreenProtocol> account);
std::shared_ptr<BarStore> barStore(VelunorPlatform::MainQueue& main,
                                   std::shared_ptr<VelunorCore::BarScreenProtocol> bar);
std::shared_ptr<DictionaryStore> dictionaryStore(VelunorPlatform::MainQueue& main,
                                                 std::shared_ptr<VelunorCore::DictionaryScreenProtocol> dictionary);
std::shared_ptr<SnippetsStore> snippetsStore(VelunorPlatform::MainQueue& main,
                                             std::shared_ptr<VelunorCore::SnippetsScreenProtocol> snippets);
std::shared_ptr<TemplatesStore> templatesStore(VelunorPlatform::MainQueue& main,
                                               std::shared_ptr<VelunorCore::TemplatesScreenProtocol> templates);
std::shared_ptr<HomeStore> homeStore(VelunorPlatform::MainQueue& main,
                                     std::shared_ptr<VelunorCore::HomeScreenProtocol> home);
std::shared_ptr<MicrophoneRowsStore> rowsStore(VelunorPlatform::MainQueue& main,
                                               std::shared_ptr<VelunorCore::MicrophoneInputsScreenProtocol> rows);
std::shared_ptr<ServiceStore> serviceStore(VelunorPlatform::MainQueue& main,
                                           std::shared_ptr<VelunorCore::ServiceScreenProtocol> service);
std::shared_ptr<ProblemReportStore> problemReportStore(
    VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorCore::ProblemReportScreenProtocol> report);

}  // namespace VelunorPresentation

#include "velunor/ffi/screens/scratch/scratch_screen.hpp"

#include "velunor/async/watch.hpp"
#include "velunor/ffi/screens/parts/observer_bridge.hpp"
#include "velunor/ffi/screens/scratch/sheet_bridge.hpp"

namespace velunor::ffi::screens {

std::shared_ptr<ScratchScreen> ScratchScreen::spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts,
                                                    std::shared_ptr<generated::ScratchSheet> sheet) {
  auto host = std::make_shared<const features::scratch::ScratchHost>(features::scratch::ScratchHost::spawn(
      runtime, std::make_shared<SheetBridge>(std::move(sheet)), parts.context->subscribe()));
  return std::shared_ptr<ScratchScreen>(new ScratchScreen(std::move(host)));
}

void ScratchScreen::observe(std::shared_ptr<generated::ScreenObserver> observer) const {
  host_->observe(std::make_shared<ObserverBridge>(std::move(observer)));
}

}  // namespace velunor::ffi::screens

#include "VelunorPlatform/Views/Measure/ideal_size.hpp"

#include "layout_engine.hpp"

namespace VelunorPlatform::Views {

Size idealSize(const Element& element, const TextMetrics& metrics, ProposedSize proposal) {
  return LayoutEngine(metrics).size(element, proposal, {}, Axis::column);
}

}  // namespace VelunorPlatform::Views

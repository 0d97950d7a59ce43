#pragma once
// Filter kernels made from functions that always give a picture: the one way both the effects
// and the colour filters wrap their kernels.
#include <memory>
#include <utility>

#include "filters/filter.h"

namespace vf::filters {

// A kernel from a function QImage(const QImage&).
template <typename Function>
Filter::Kernel imageKernel(Function function) {
    return [function = std::move(function)](const QImage& frame) { return FilterOutput::of(function(frame)); };
}

// A kernel around an object with QImage apply(const QImage&) const, shared by the filter's copies.
template <typename Applier>
Filter::Kernel applyingKernel(Applier applier) {
    auto shared = std::make_shared<const Applier>(std::move(applier));
    return imageKernel([shared](const QImage& frame) { return shared->apply(frame); });
}

}  // namespace vf::filters

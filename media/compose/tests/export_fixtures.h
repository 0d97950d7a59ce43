#pragma once
// Test helpers shared by the end-to-end composition tests: generated clips, a composition
// with one layer instruction, and an export through a composition.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/compose/video_composition.h"
#include "media/export_session.h"
#include "testsupport/video_check.h"

namespace vf::compose::testing {

// A flat colour clip ("0xC8C8C8", "black") of 30 frames a second, untagged.
std::filesystem::path colourClip(const std::filesystem::path& out, const std::string& colour, double seconds,
                                 const std::string& size = "320x240");
// A 320x240 moving test pattern without sound.
std::filesystem::path patternClip(const std::filesystem::path& out, double seconds);

std::shared_ptr<media::Asset> open(const std::filesystem::path& p);

// A `Composition` (a VideoComposition or a subclass) of `renderSize` at 30 frames a second
// with one instruction over the whole asset, placing its first video track as `setUp` says.
template <typename Composition = VideoComposition>
std::shared_ptr<Composition> oneLayerComposition(const std::shared_ptr<media::Asset>& asset, QSize renderSize,
                                                 const std::function<void(LayerInstruction&)>& setUp) {
    const auto track = asset->tracksWithMediaType(media::MediaType::Video).at(0);
    auto vc = std::make_shared<Composition>();
    vc->setRenderSize(renderSize.isEmpty() ? track.naturalSize() : renderSize);
    vc->setFrameDuration(media::Time::make(1, 30));
    VideoCompositionInstruction ins{media::TimeRange::make(media::Time::zero(), asset->duration()), {}};
    LayerInstruction layer(track.trackID());
    setUp(layer);
    ins.layerInstructions.push_back(layer);
    vc->setInstructions({ins});
    return vc;
}

// Exports `asset` through `composition` (HighestQuality, QuickTime) to `out`, expecting success.
std::filesystem::path exportThrough(const std::shared_ptr<media::Asset>& asset,
                                    std::shared_ptr<media::VideoCompositing> composition,
                                    const std::filesystem::path& out,
                                    std::optional<media::TimeRange> range = std::nullopt);

}  // namespace vf::compose::testing

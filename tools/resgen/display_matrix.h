#pragma once
// Copies a movie into a new QuickTime file, marking its video track to be shown turned a quarter
// turn clockwise, the way a phone stores a portrait recording (frames stored landscape).
#include <QString>

namespace vf::resgen {

bool remuxAsPortraitRecording(const QString& input, const QString& output);

}  // namespace vf::resgen

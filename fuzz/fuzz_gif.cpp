// The GIF reader: every frame and delay of an animated image, as the sticker and GIF views load it.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/fuzz_input_file.h"
#include "media/animated_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vf::media::MediaError error;
    const auto gif = vf::media::AnimatedImage::load(vf::fuzz::writeInputFile(data, size), &error);
    if (gif) {
        // What a view does with it: the frame for a time, drawn.
        const auto& frame = gif->frame(gif->frameIndexAt(gif->duration() / 2));
        volatile auto first = frame.pixel(0, 0);
        (void)first;
    }
    return 0;
}

// The GIF reader: every frame and delay of an animated image, as the sticker and GIF views load it.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/fuzz_input_file.h"
#include "media/animated_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The libraries' complaints about broken input are expected by the thousand; the media
    // layer sets its own log level, so the messages are dropped at the callback instead.
    av_log_set_callback([](void*, int, const char*, va_list) {});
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

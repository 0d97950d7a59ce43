#pragma once
// Test-only: a generated camera (libavdevice's lavfi input), so the camera runs on machines
// without one.
#include "media/capture/capture_source.h"

#include <string>

namespace vf::capture::test {

// A `width` x `height`, 30 fps test picture that flashes white on every 30th frame, with
// stereo sound that beeps (1 kHz, 50 ms) at each whole second: both from one filter graph,
// so a flash and its beep happen at the same moment of the source's clock. With `seconds`
// > 0 the source ends then, as an unplugged camera does.
inline CaptureSource flashAndBeep(double seconds = 0, int width = 320, int height = 240, int rate = 30) {
    const std::string length = seconds > 0 ? ":duration=" + std::to_string(seconds) : "";
    const std::string soundLength = seconds > 0 ? ":d=" + std::to_string(seconds) : "";
    const std::string beep = "if(lt(mod(t,1),0.05),0.8*sin(2*PI*1000*t),0)";
    return {"lavfi",
            "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + std::to_string(rate) +
                length + ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n," + std::to_string(rate) +
                "),0)'[out0];aevalsrc=exprs='" + beep + "|" + beep + "':s=48000:c=stereo" + soundLength + "[out1]",
            {},
            {}};
}

}  // namespace vf::capture::test

/*
 * Runs the ffmpeg program once, with a filter graph that stacks a moving test pattern on a still
 * picture computed by geq, and encodes the result as 10-bit HEVC. The values geq computes are the
 * signal levels themselves: the chosen transfer is only written as a tag, and no curve is applied
 * to the picture.
 */
#include "testsupport/hdr_clip.h"

#include <cstdio>
#include <vector>

#include "testsupport/test_support.h"

namespace vf::test {

std::filesystem::path makeHdrClip(const std::filesystem::path& out, const HdrClipOptions& o) {
    // The top half takes height - half, so the two parts add up to the full height.
    const int half = o.height / 2;
    const std::string w = std::to_string(o.width), h2 = std::to_string(half), rate = std::to_string(o.fps);
    const std::string secs = std::to_string(o.seconds);
    // Bottom half, in quarters of its height: grey ramp; patches (bit 0 red, 1 green, 2 blue of
    // the patch's number) at full then 60% signal; highlight spots; red ramp.
    const std::string band = "floor(4*Y/H)";
    // Eight patches, numbered 0 to 7 from the left: patch 3 has bits 0 and 1 set and is yellow,
    // patch 0 is black and patch 7 white.
    const std::string patch = "floor(8*X/W)";
    // The patch band runs from H/4 to H/2, so 3*H/8 is its middle; 153 is 60% of 255.
    const std::string level = "if(lt(Y,3*H/8),255,153)";
    // One disc of radius H/12 in the middle of each eighth of the width, centred on 5*H/8, the
    // middle of the third band.
    const std::string spot = "lt(pow(mod(X,W/8)-W/16,2)+pow(Y-5*H/8,2),pow(H/12,2))";
    const std::string warm = "mod(floor(8*X/W),2)";
    // Gives geq's expression for one colour channel. The commas inside it are protected from the
    // filter graph's parser by the single quotes put round each channel below.
    const auto channel = [&](int bit, const std::string& warmLevel, const std::string& redRamp) {
        return "if(eq(" + band + ",0),255*X/W," +                                                 // grey ramp
               "if(eq(" + band + ",1)," + level + "*mod(floor(" + patch + "/" + std::to_string(1 << bit) + "),2)," +  // patches
               "if(eq(" + band + ",2),if(" + spot + ",if(" + warm + "," + warmLevel + ",255),40)," +           // highlights
               redRamp + ")))";                                                                          // red ramp
    };
    // The source yields a single frame, so the slow per-pixel expressions run once; loop then
    // repeats that frame without end and fps gives it the clip's rate.
    const std::string pattern = "color=c=black:s=" + w + "x" + h2 + ":r=1:d=1,format=gbrp,geq=r='" +
                                channel(0, "255", "255*X/W") + "':g='" + channel(1, "215", "60*X/W") + "':b='" +
                                channel(2, "170", "40*X/W") + "',loop=loop=-1:size=1,fps=" + rate + "[still]";
    const std::string moving = "testsrc2=s=" + w + "x" + std::to_string(o.height - half) + ":r=" + rate + "[moving]";
    const std::string graph = moving + ";" + pattern + ";[moving][still]vstack,format=gbrp,"
                              "scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p10le";
    std::vector<std::string> cmd = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-filter_complex", graph};
    if (o.audio) {
        cmd.insert(cmd.end(), {"-f", "lavfi", "-i",
                               "aevalsrc=0.125*sin(2*PI*440*t)|0.125*sin(2*PI*660*t):c=stereo:s=48000:d=" + secs});
    }
    const std::string vui = "colorprim=bt2020:transfer=" + o.transfer + ":colormatrix=bt2020nc";
    // Both halves of the picture are endless, so -t is what ends the clip. The colour tags are
    // given to x265 for the HEVC stream and again to ffmpeg for its own output.
    cmd.insert(cmd.end(), {"-t", secs, "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                           "log-level=error:" + (o.lossless ? std::string("lossless=1:") : std::string("crf=20:")) + vui,
                           "-color_primaries", "bt2020", "-color_trc", o.transfer, "-colorspace", "bt2020nc",
                           "-color_range", "tv", "-tag:v", "hvc1"});
    if (o.audio) cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "128k"});
    cmd.push_back(out.string());
    const auto r = runCommand(cmd);
    if (r.exitCode != 0) {
        std::fprintf(stderr, "makeHdrClip failed: %s\n", r.output.c_str());
        return {};
    }
    return out;
}

}  // namespace vf::test

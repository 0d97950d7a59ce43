// The "cameraSource" setting's JSON: what it reads back and what it refuses.
#include "media/capture/capture_source.h"

#include <gtest/gtest.h>

namespace vf::capture {
namespace {

TEST(CaptureSourceTest, ReadsBackWhatItWrites) {
    const CaptureSource withMicrophone{"video4linux2", "/dev/video0", "pulse", "default"};
    const CaptureSource generated{"lavfi", "testsrc2=size=320x240:rate=30[out0];sine[out1]", {}, {}};
    for (const CaptureSource& s : {withMicrophone, generated}) {
        const auto back = captureSourceFromJson(captureSourceToJson(s));
        ASSERT_TRUE(back.has_value()) << captureSourceToJson(s).toStdString();
        EXPECT_EQ(*back, s);
    }
}

TEST(CaptureSourceTest, RefusesSettingsThatNameNoSource) {
    struct Case {
        const char* json;
        bool accepted;
    };
    const Case cases[] = {
        {"", false},
        {"not json", false},
        {"[\"lavfi\"]", false},
        {R"({"format": "lavfi"})", false},
        {R"({"address": "/dev/video0"})", false},
        {R"({"format": "video4linux2", "address": "/dev/video0"})", true},
    };
    for (const Case& c : cases) EXPECT_EQ(captureSourceFromJson(c.json).has_value(), c.accepted) << c.json;
    // Half a microphone is no microphone: the pictures' own sound (if any) is used.
    const auto half = captureSourceFromJson(R"({"format": "lavfi", "address": "testsrc2", "audioFormat": "pulse"})");
    ASSERT_TRUE(half.has_value());
    EXPECT_TRUE(half->audioFormat.empty());
}

}  // namespace
}  // namespace vf::capture

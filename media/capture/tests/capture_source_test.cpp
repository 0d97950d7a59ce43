// The "cameraSource" setting's JSON: what it reads back and what it refuses.
#include "media/capture/capture_source.h"

#include <gtest/gtest.h>

namespace vf::capture {
namespace {

// Each source goes through captureSourceToJson and back and must compare equal as a whole. One has
// both microphone fields filled and the other leaves them empty, so empty fields have to survive
// the trip too.
TEST(CaptureSourceTest, ReadsBackWhatItWrites) {
    const CaptureSource withMicrophone{"video4linux2", "/dev/video0", "pulse", "default"};
    const CaptureSource generated{"lavfi", "testsrc2=size=320x240:rate=30[out0];sine[out1]", {}, {}};
    for (const CaptureSource& s : {withMicrophone, generated}) {
        const auto back = captureSourceFromJson(captureSourceToJson(s));
        // Stops the test here, because the next line dereferences the optional; the written JSON
        // is printed to show what was refused.
        ASSERT_TRUE(back.has_value()) << captureSourceToJson(s).toStdString();
        EXPECT_EQ(*back, s);
    }
}

TEST(CaptureSourceTest, RefusesSettingsThatNameNoSource) {
    struct Case {
        const char* json;
        bool accepted;
        const char* why;  // the start of the reason given
    };
    const Case cases[] = {
        {"", false, ""},
        {"not json", false, "it is not JSON ("},
        {"{\"format\": \"lavfi\",", false, "it is not JSON ("},
        {"[\"lavfi\"]", false, "it is not a JSON object"},
        {R"({"format": "lavfi"})", false, "it names no \"address\""},
        {R"({"address": "/dev/video0"})", false, "it names no \"format\""},
        {R"({"format": 4, "address": "/dev/video0"})", false, "its \"format\" is not a text"},
        {R"({"format": "video4linux2", "address": "/dev/video0"})", true, ""},
    };
    for (const Case& c : cases) {
        // A refusal that never writes its reason leaves "unset" here, which starts with none of
        // the reasons spelled out in the table, so the check below catches it.
        std::string why = "unset";
        EXPECT_EQ(captureSourceFromJson(c.json, &why).has_value(), c.accepted) << c.json;
        if (!c.accepted) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            // Whatever follows "it is not JSON (" may vary freely.
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.json << ": " << why;
        }
    }
    // Half a microphone is no microphone: the pictures' own sound (if any) is used.
    const auto half = captureSourceFromJson(R"({"format": "lavfi", "address": "testsrc2", "audioFormat": "pulse"})");
    ASSERT_TRUE(half.has_value());
    EXPECT_TRUE(half->audioFormat.empty());
}

}  // namespace
}  // namespace vf::capture

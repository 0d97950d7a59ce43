#pragma once
// Where the camera's pictures and sound come from: any libavdevice input (a format such as
// "video4linux2" or "lavfi" and its address), with an optional second input for the sound.
// The app's setting "cameraSource" holds one as JSON:
//   {"format": "lavfi", "address": "testsrc2=size=320x240:rate=30[out0];sine[out1]"}
//   {"format": "video4linux2", "address": "/dev/video0", "audioFormat": "pulse", "audioAddress": "default"}
// Without the setting, the first V4L2 device found is the camera, with PulseAudio's default
// microphone when there is one.
#include <optional>
#include <string>

#include <QString>

namespace vf::capture {

struct CaptureSource {
    std::string format;   // libavdevice input format name
    std::string address;  // the device or graph it opens
    std::string audioFormat;   // empty: the sound (if any) comes with the pictures
    std::string audioAddress;

    bool operator==(const CaptureSource&) const = default;
};

// The setting's JSON; nothing when it is empty, not JSON or names no format and address,
// and then `why` (when given) says what is wrong with it ("" for an empty setting).
std::optional<CaptureSource> captureSourceFromJson(const QString& json, std::string* why = nullptr);
QString captureSourceToJson(const CaptureSource& source);

// The first video capture device of the system (V4L2) and its microphone (PulseAudio's
// default source, when PulseAudio answers); nothing when there is no video device.
std::optional<CaptureSource> findSystemCaptureSource();

// Makes libavdevice's inputs known (once per process) and keeps their notes out of the
// log, as the media layer does for files.
void registerCaptureDevices();

}  // namespace vf::capture

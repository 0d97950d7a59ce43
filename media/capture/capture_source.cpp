/*
 * Turns a camera choice into a CaptureSource and back again, or finds one by asking libavdevice
 * which devices it lists. Reading the JSON stops at the first thing wrong and hands its reason to
 * the caller, while a search that finds no camera just gives nothing. The search registers the
 * libavdevice inputs by itself, so it needs no call beforehand. In both ways sound is optional:
 * its absence never costs the caller the pictures.
 */
#include "media/capture/capture_source.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <mutex>

#include "media/library_log.h"

namespace vf::capture {
namespace {

// The devices an input format lists (avdevice_list_input_sources), default first.
std::optional<std::string> firstListedDevice(const char* formatName, bool skipMonitors) {
    // Must come before the lookup: av_find_input_format does not know the device formats until
    // they are registered.
    registerCaptureDevices();
    const AVInputFormat* format = av_find_input_format(formatName);
    if (!format) return std::nullopt;
    AVDeviceInfoList* list = nullptr;
    if (avdevice_list_input_sources(format, nullptr, nullptr, &list) < 0 || !list) {
        avdevice_free_list_devices(&list);
        return std::nullopt;
    }
    // Holds a copy of the name, because the strings in the list go when the list is freed below.
    std::optional<std::string> found;
    auto usable = [&](int i) {
        const char* name = list->devices[i]->device_name;
        // A PulseAudio "monitor" source records what the speakers play, not a microphone.
        return name && !(skipMonitors && std::string(name).find(".monitor") != std::string::npos);
    };
    // The default index is -1 when the format names no default. Then, or when the default is a
    // monitor to be skipped, the first usable entry is taken instead.
    if (list->default_device >= 0 && list->default_device < list->nb_devices && usable(list->default_device)) {
        found = list->devices[list->default_device]->device_name;
    } else {
        for (int i = 0; i < list->nb_devices && !found; ++i) {
            if (usable(i)) found = list->devices[i]->device_name;
        }
    }
    avdevice_free_list_devices(&list);
    return found;
}

}  // namespace

void registerCaptureDevices() {
    static std::once_flag once;
    // A second thread arriving during the registration waits here until it is complete.
    std::call_once(once, [] {
        avdevice_register_all();
        media::detail::routeLibraryLog();
    });
}

std::optional<CaptureSource> captureSourceFromJson(const QString& json, std::string* why) {
    const auto refuse = [why](std::string reason) -> std::optional<CaptureSource> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    // An unset setting is refused with an empty reason, so a caller can tell it from a broken one.
    if (json.trimmed().isEmpty()) return refuse({});
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (doc.isNull()) return refuse("it is not JSON (" + parseError.errorString().toStdString() + ")");
    if (!doc.isObject()) return refuse("it is not a JSON object");
    const QJsonObject o = doc.object();
    // Checked before the values are read, since toString() turns a number into an empty string and
    // the reason given would then be a missing name.
    for (const char* key : {"format", "address", "audioFormat", "audioAddress"}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isString()) return refuse(std::string("its \"") + key + "\" is not a text");
    }
    CaptureSource s;
    s.format = o.value(QStringLiteral("format")).toString().toStdString();
    s.address = o.value(QStringLiteral("address")).toString().toStdString();
    s.audioFormat = o.value(QStringLiteral("audioFormat")).toString().toStdString();
    s.audioAddress = o.value(QStringLiteral("audioAddress")).toString().toStdString();
    if (s.format.empty()) return refuse("it names no \"format\"");
    if (s.address.empty()) return refuse("it names no \"address\"");
    // Half a sound pair is dropped, not refused: "audioFormat": "pulse" without an audioAddress
    // gives a source with both sound fields empty.
    if (s.audioFormat.empty() != s.audioAddress.empty()) s.audioFormat.clear(), s.audioAddress.clear();
    return s;
}

QString captureSourceToJson(const CaptureSource& source) {
    QJsonObject o;
    o.insert(QStringLiteral("format"), QString::fromStdString(source.format));
    o.insert(QStringLiteral("address"), QString::fromStdString(source.address));
    if (!source.audioFormat.empty()) {
        o.insert(QStringLiteral("audioFormat"), QString::fromStdString(source.audioFormat));
        o.insert(QStringLiteral("audioAddress"), QString::fromStdString(source.audioAddress));
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<CaptureSource> findSystemCaptureSource() {
    const std::optional<std::string> camera = firstListedDevice("video4linux2", false);
    if (!camera) return std::nullopt;
    CaptureSource s{"video4linux2", *camera, {}, {}};
    if (const std::optional<std::string> mic = firstListedDevice("pulse", true)) {
        s.audioFormat = "pulse";
        s.audioAddress = *mic;
    }
    return s;
}

}  // namespace vf::capture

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
    registerCaptureDevices();
    const AVInputFormat* format = av_find_input_format(formatName);
    if (!format) return std::nullopt;
    AVDeviceInfoList* list = nullptr;
    if (avdevice_list_input_sources(format, nullptr, nullptr, &list) < 0 || !list) {
        avdevice_free_list_devices(&list);
        return std::nullopt;
    }
    std::optional<std::string> found;
    auto usable = [&](int i) {
        const char* name = list->devices[i]->device_name;
        // A PulseAudio "monitor" source records what the speakers play, not a microphone.
        return name && !(skipMonitors && std::string(name).find(".monitor") != std::string::npos);
    };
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
    std::call_once(once, [] {
        avdevice_register_all();
        media::detail::routeLibraryLog();
    });
}

std::optional<CaptureSource> captureSourceFromJson(const QString& json) {
    if (json.trimmed().isEmpty()) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    CaptureSource s;
    s.format = o.value(QStringLiteral("format")).toString().toStdString();
    s.address = o.value(QStringLiteral("address")).toString().toStdString();
    s.audioFormat = o.value(QStringLiteral("audioFormat")).toString().toStdString();
    s.audioAddress = o.value(QStringLiteral("audioAddress")).toString().toStdString();
    if (s.format.empty() || s.address.empty()) return std::nullopt;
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

// The rating switch's reply decoder: any body from the network into entries and a decision.
#include <cstddef>
#include <cstdint>

#include <QByteArrayView>
#include <QString>

#include "result/rate_app_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto entries = vf::result::decodeRateAppList(body)) {
        for (const auto& entry : *entries) (void)entry.appName.size();
        (void)vf::result::decidingEntry(*entries, QStringLiteral("Video Filters"));
    }
    (void)vf::result::decideRating(body, QStringLiteral("Video Filters"), false);
    return 0;
}

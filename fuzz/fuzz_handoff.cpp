// The hand-off messages a later start sends the running app: any bytes from the local socket,
// arriving in any pieces, into movie paths. The first byte says where the rest is cut in two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "app/handoff_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[0]) * bytes.size() / 256;
    vf::app::HandOffParser whole, pieces;
    const auto all = whole.feed(bytes);
    auto split = pieces.feed(bytes.left(cut));
    for (auto& m : pieces.feed(bytes.mid(cut))) split.push_back(std::move(m));
    // However the bytes arrive, the same messages come out.
    if (whole.failed() != pieces.failed()) std::abort();
    if (!whole.failed() && all.size() != split.size()) std::abort();
    for (size_t i = 0; i < all.size() && i < split.size(); ++i) {
        if (all[i].accepted != split[i].accepted || all[i].movie != split[i].movie) std::abort();
    }
    for (const auto& m : all) {
        // Only absolute paths come out, and each goes back into the message it came from.
        if (!m.accepted) continue;
        if (!m.movie.isEmpty() && !m.movie.startsWith(u'/')) std::abort();
        const auto again = vf::app::encodeHandOffMessage(m.movie);
        if (!again || !bytes.contains(*again)) std::abort();
    }
    return 0;
}

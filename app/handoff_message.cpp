#include "app/handoff_message.h"

#include <QFile>

namespace vf::app {
namespace {

bool isAbsolute(const QByteArray& path) { return path.startsWith('/'); }

HandOffParser::Message readMessage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {true, {}};
    // Relative names would be resolved against the running app's folder, not the sender's.
    if (!isAbsolute(bytes)) return {false, {}};
    const QString movie = QFile::decodeName(bytes);
    // A path that does not come back to the same bytes would name another file.
    if (QFile::encodeName(movie) != bytes) return {false, {}};
    return {true, movie};
}

}  // namespace

std::optional<QByteArray> encodeHandOffMessage(const QString& absolutePath) {
    const QByteArray bytes = QFile::encodeName(absolutePath);
    if (!bytes.isEmpty() && !isAbsolute(bytes)) return std::nullopt;
    if (bytes.contains('\0') || bytes.size() >= kMaxHandOffPathBytes) return std::nullopt;
    return bytes + '\0';
}

std::vector<HandOffParser::Message> HandOffParser::feed(const QByteArray& bytes) {
    std::vector<Message> messages;
    if (failed_) return messages;
    pending_ += bytes;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = pending_.indexOf('\0', start);
        if (end < 0) break;
        if (end - start >= kMaxHandOffPathBytes) {
            failed_ = true;
            break;
        }
        messages.push_back(readMessage(pending_.mid(start, end - start)));
        start = end + 1;
    }
    pending_.remove(0, start);
    if (pending_.size() >= kMaxHandOffPathBytes) failed_ = true;  // no path is that long
    if (failed_) pending_.clear();
    return messages;
}

}  // namespace vf::app

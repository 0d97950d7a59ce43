/*
 * Makes and checks the identifiers and file names of the library's movies, converts times to and
 * from microseconds since the epoch, and flushes files to the disk. The functions share no state.
 */
#include "platform/photos/library_layout.h"

#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace vf::photos {

std::string newLocalIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool isLocalIdentifier(const std::string& text) {
    // fromString also takes a UUID in braces, which the length rules out; lower case passes, the
    // all-zero UUID does not.
    return text.size() == 36 && !QUuid::fromString(QString::fromStdString(text)).isNull();
}

std::optional<std::string> syncToDisk(const std::filesystem::path& fileOrFolder) {
    // Read-only is enough for fsync, and a folder cannot be opened for writing.
    const int fd = ::open(fileOrFolder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + quoted(fileOrFolder) + " to flush it: " + std::strerror(errno);
    std::optional<std::string> problem;
    // The message is built before close(), which may change errno.
    if (::fsync(fd) != 0) problem = "cannot flush " + quoted(fileOrFolder) + " to the disk: " + std::strerror(errno);
    ::close(fd);
    return problem;
}

std::string movieFileName(const std::string& identifier, const std::filesystem::path& source) {
    std::string ext = source.extension().string();
    // The size counts the dot, so one to five characters pass: ".MP4" becomes ".mp4", while
    // ".m-4v" or no extension gives ".mov".
    bool plain = ext.size() >= 2 && ext.size() <= 6;
    for (size_t i = 1; plain && i < ext.size(); ++i) plain = std::isalnum(static_cast<unsigned char>(ext[i])) != 0;
    if (!plain) return identifier + ".mov";
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return identifier + ext;
}

std::int64_t toMicros(std::chrono::system_clock::time_point time) {
    // The cast drops anything finer than a microsecond.
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point fromMicros(std::int64_t micros) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::microseconds(micros)));
}

std::string quoted(const std::filesystem::path& path) {
    std::string text(1, '"');
    text += path.string();
    text += '"';
    return text;
}

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace vf::photos

/*
 * Sends each log line to the terminal if asked, to the log file and to every live capture. The
 * public entry points meet in one writer, which builds the stamped text first and then does all
 * output under a single lock, so lines from several threads do not mix. Captures register a shared
 * state in a global list that holds it weakly, and they get the line without its stamp.
 */
#include "platform/log.h"

#include "platform/app_folders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace vf::platform {

struct LogCapture::State {
    // Guards lines: the writer may append on one thread while another reads.
    mutable std::mutex mutex;
    QStringList lines;
};

namespace {

// The log file is kept below this size; the previous one is kept as "videofilters.log.1".
constexpr qint64 kMaxLogFileBytes = 1024 * 1024;

// Guards the file, its rotation and the list of captures. Being a function static, it is ready
// even for logging during static initialisation.
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::weak_ptr<LogCapture::State>>& captures() {
    static std::vector<std::weak_ptr<LogCapture::State>> list;
    return list;
}

// Call with logMutex() held, so that the size check, the renaming and the write stay together.
// Without a data folder the line skips the file only.
void appendToFile(const QByteArray& line) {
    const QString path = logFilePath();
    if (path.isEmpty()) return;
    QFileInfo info(path);
    if (info.exists() && info.size() > kMaxLogFileBytes) {
        // QFile::rename does not replace an existing file, so the older log has to go first.
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text)) file.write(line);
}

bool isLengthModifier(QChar c) {
    return c == u'l' || c == u'h' || c == u'q' || c == u'z' || c == u'j' || c == u't' || c == u'L' ||
           c == u'.' || c == u'-' || c == u'+' || c == u' ' || c == u'#' || c.isDigit();
}

}  // namespace

QString formatLogLine(const QString& format, const QStringList& arguments) {
    QString out;
    out.reserve(format.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Steps over flags, width, precision and length to the conversion letter: for "%5.2f" j
        // stops at the f. The letter itself is not checked against the argument, which is already
        // text.
        qsizetype j = i + 1;
        while (j < format.size() && isLengthModifier(format[j])) ++j;
        if (j >= format.size() || (!format[j].isLetter() && format[j] != u'@')) {
            out += c;  // not a placeholder: keep the text as written
            continue;
        }
        // With one argument "3", the format "%ld of %@" gives "3 of (null)". Arguments beyond the
        // last placeholder are dropped, and inserted text is not scanned for placeholders.
        out += next < arguments.size() ? arguments[next] : QStringLiteral("(null)");
        ++next;
        i = j;
    }
    return out;
}

namespace {

void writeLogLine(const QString& line, bool toTerminal) {
    QString oneLine = line;
    oneLine.replace(u'\n', u' ');
    // The message goes in last, so a "%1" inside it is not taken for a place marker by a later
    // arg().
    const QString stamped = QStringLiteral("%1 videofilters[%2] %3\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
                                .arg(qint64(::getpid()))
                                .arg(oneLine);
    const QByteArray bytes = stamped.toUtf8();
    std::lock_guard lock(logMutex());
    if (toTerminal) std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    appendToFile(bytes);
    auto& list = captures();
    for (auto it = list.begin(); it != list.end();) {
        if (auto state = it->lock()) {
            // Lock order is logMutex() first, then the state's mutex; lines() takes only the
            // second, so the two cannot deadlock.
            std::lock_guard stateLock(state->mutex);
            state->lines << oneLine;
            ++it;
        } else {
            it = list.erase(it);
        }
    }
}

}  // namespace

void logMessage(const QString& line) { writeLogLine(line, true); }

void logFileMessage(const QString& line) { writeLogLine(line, false); }

QString logFilePath() {
    const QString folder = appDataDirectory();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("videofilters.log"));
}

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
    std::lock_guard lock(logMutex());
    captures().push_back(state_);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    auto& list = captures();
    // state_ is still held here, so its own entry has not expired and must be found by comparing
    // pointers.
    std::erase_if(list, [this](const std::weak_ptr<State>& w) { return w.lock() == state_ || w.expired(); });
}

QStringList LogCapture::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(const QString& text) const {
    // Searches a copy, so the writer is not held up meanwhile.
    const QStringList all = lines();
    for (const QString& l : all)
        if (l.contains(text)) return true;
    return false;
}

}  // namespace vf::platform

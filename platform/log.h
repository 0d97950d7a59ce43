#pragma once
// The platform log: one line per call, to standard error and to "videofilters.log" in the
// app's data folder. Format strings use the "%@"-style placeholders the app's messages are
// written with ("Export failed: %@"); every placeholder (%@, %d, %ld, %lu, %f, %s, ...) takes
// the next argument in turn, "%%" is a percent sign. There are no levels.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vf::platform {

// Writes one already formatted line.
void logMessage(const QString& line);
// The same, to the log file (and captures) only, not to standard error: for what the
// libraries say as they work, which is not for the person at the terminal.
void logFileMessage(const QString& line);

// Fills the placeholders of `format` with `arguments`, in order. Missing arguments print as "(null)".
QString formatLogLine(const QString& format, const QStringList& arguments);

// Text of one log argument.
inline QString logArgument(const QString& v) { return v; }
inline QString logArgument(const char* v) { return v ? QString::fromUtf8(v) : QStringLiteral("(null)"); }
inline QString logArgument(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }
inline QString logArgument(const std::string& v) { return QString::fromStdString(v); }
inline QString logArgument(const QUrl& v) { return v.isLocalFile() ? v.toLocalFile() : v.toString(); }
inline QString logArgument(const QVariant& v) { return v.isNull() ? QStringLiteral("(null)") : v.toString(); }
inline QString logArgument(bool v) { return v ? QStringLiteral("YES") : QStringLiteral("NO"); }
inline QString logArgument(std::nullptr_t) { return QStringLiteral("(null)"); }
template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool>)
QString logArgument(T v) { return QString::number(v); }
template <std::floating_point T>
QString logArgument(T v) { return QString::number(double(v), 'f', 6); }

template <typename... Args>
void log(const char* format, const Args&... args) {
    logMessage(formatLogLine(QString::fromUtf8(format), QStringList{logArgument(args)...}));
}

// The log file's path (it is created on the first line written).
QString logFilePath();

// Collects the lines logged while it lives (any thread), for tests and diagnostics.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QStringList lines() const;
    bool contains(const QString& text) const;  // true when some line contains `text`

    struct State;  // shared with the writer; defined in log.cpp

private:
    std::shared_ptr<State> state_;
};

}  // namespace vf::platform

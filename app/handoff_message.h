#pragma once
// The messages a later start sends the running app over its local socket. Each message is
// the absolute path of a movie in the file system's own bytes, ended by a NUL byte (no file
// name holds one, so a name with a newline or any other byte arrives whole); a message of
// nothing but the NUL asks only to show the window. The running app answers each message
// with "ok\n" or "refused\n".
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vf::app {

// The longest path a message may hold (the system's PATH_MAX, its NUL included).
constexpr qsizetype kMaxHandOffPathBytes = 4096;

// The message for `absolutePath` (empty: show the window). Nothing when the path is not
// absolute or too long to send.
std::optional<QByteArray> encodeHandOffMessage(const QString& absolutePath);

// Reads messages out of the bytes of one connection as they arrive.
class HandOffParser {
public:
    struct Message {
        bool accepted = false;  // false: refused (a relative or unreadable path); `movie` empty
        QString movie;          // the absolute path, or empty for "show the window"
    };

    // Takes `bytes` and returns the messages they complete, in order. After a message that
    // cannot be one (longer than any path), nothing more is read: failed() turns true and the
    // connection is to be dropped.
    std::vector<Message> feed(const QByteArray& bytes);
    bool failed() const { return failed_; }

private:
    QByteArray pending_;
    bool failed_ = false;
};

}  // namespace vf::app

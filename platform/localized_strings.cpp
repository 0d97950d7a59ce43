/*
 * Turns table text into a hash in one forward pass. For each entry the parser asks the reader for
 * key, equals sign, value and semicolon in that order, and the first step that fails leads to
 * recovery. The steps share one cursor that only moves forward, and each of them skips blanks and
 * comments before it looks.
 */
#include "platform/localized_strings.h"

namespace vf::platform {
namespace {

class Reader {
public:
    explicit Reader(const QString& text) : s_(text) {}

    bool atEnd() {
        skipSpaceAndComments();
        return i_ >= s_.size();
    }

    // Reads a quoted string (or a bare word); false when none is here.
    bool readToken(QString& out) {
        skipSpaceAndComments();
        out.clear();
        if (i_ >= s_.size()) return false;
        if (s_[i_] != u'"') {
            while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == u'_' || s_[i_] == u'.')) out += s_[i_++];
            return !out.isEmpty();
        }
        ++i_;
        while (i_ < s_.size() && s_[i_] != u'"') {
            QChar c = s_[i_++];
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. Escapes other than n, t and r give the character itself.
            if (c == u'\\' && i_ < s_.size()) {
                const QChar e = s_[i_++];
                c = e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'r' ? QChar(u'\r') : e;
            }
            out += c;
        }
        if (i_ >= s_.size()) return false;  // unterminated
        ++i_;
        return true;
    }

    bool expect(QChar c) {
        skipSpaceAndComments();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // Skips to just after the next ';' or line end (recovery from a malformed entry).
    void skipEntry() {
        while (i_ < s_.size() && s_[i_] != u';' && s_[i_] != u'\n') ++i_;
        if (i_ < s_.size()) ++i_;
    }

private:
    void skipSpaceAndComments() {
        for (;;) {
            while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
            if (i_ + 1 < s_.size() && s_[i_] == u'/' && s_[i_ + 1] == u'*') {
                // Searching from i_ + 2 keeps the opening star from counting as part of the
                // closing mark. An unclosed comment runs to the end of the text.
                const qsizetype end = s_.indexOf(QStringLiteral("*/"), i_ + 2);
                i_ = end < 0 ? s_.size() : end + 2;
            } else if (i_ + 1 < s_.size() && s_[i_] == u'/' && s_[i_ + 1] == u'/') {
                const qsizetype end = s_.indexOf(u'\n', i_);
                i_ = end < 0 ? s_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // A reference, not a copy: the text must outlive the reader.
    const QString& s_;
    qsizetype i_ = 0;
};

}  // namespace

QHash<QString, QString> parseStringsTable(const QString& text) {
    QHash<QString, QString> table;
    Reader r(text);
    while (!r.atEnd()) {
        QString key, value;
        if (r.readToken(key) && r.expect(u'=') && r.readToken(value) && r.expect(u';')) {
            // A repeated key keeps its last value.
            table.insert(key, value);
        } else {
            // Consumes at least one character unless the text has run out, so the loop ends.
            r.skipEntry();
        }
    }
    return table;
}

}  // namespace vf::platform

#pragma once
// What the mail composer is handed to attach: never the user's file itself, whose name the
// desktop's mail hand-off (xdg-email) pastes into the mail program's command (a name holding
// "',attachment='" and another path, or a comma, attached that other file), but a copy with
// a plain name (letters, digits, '-', '_', '.') in a folder of the app's own, closed to other
// users, removed after a while (the mail program reads it after the hand-off has returned).
#include <QString>

#include <chrono>

namespace vf::platform {

// `fileName` with every run of other characters made one '-', without leading or trailing
// '-' and '.' in its stem: "my \"best\" movie.mov" gives "my-best-movie.mov". "Attachment"
// stands for a stem with nothing left.
QString plainAttachmentName(const QString& fileName);

// Puts a copy of `file` (a hard link where the folder allows it) under a plain name into a new
// private folder of the app's caches; its path, or empty with `why` set. The folder goes after
// mailAttachmentLifetime(), and so does any left by an earlier run.
QString stageMailAttachment(const QString& file, QString* why);
// Removes the folder of a staged attachment now (the mail was not composed).
void removeMailAttachment(const QString& staged);

// How long a staged attachment stays (an hour; tests shorten it).
void setMailAttachmentLifetime(std::chrono::milliseconds lifetime);
std::chrono::milliseconds mailAttachmentLifetime();

}  // namespace vf::platform

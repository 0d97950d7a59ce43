#pragma once
// Errors of the media layer: a code and a sentence a user can read. Carried as values.
#include <string>

namespace vf::media {

enum class MediaErrorCode {
    None = 0,
    FileNotFound,        // nothing at the path
    CannotOpen,          // exists but is not a movie we can read (empty, truncated, other format)
    NoMediaTracks,       // a movie without the tracks the operation needs
    DecodeFailed,
    EncodeFailed,
    FileAlreadyExists,   // the output path is occupied
    CannotWrite,         // output folder missing or not writable, disk full, rename failed
    InvalidArgument,     // bad preset / file type / time range / missing output URL
    Cancelled,
};

struct MediaError {
    MediaErrorCode code = MediaErrorCode::None;
    std::string localizedDescription;

    explicit operator bool() const { return code != MediaErrorCode::None; }
};

}  // namespace vf::media

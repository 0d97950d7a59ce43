/*
 * Carries one export from its first checks to the finished file. A detached thread checks the
 * settings, reserves a temporary file beside the output, hands an ExportJob to runExportJob, then
 * renames the result into place or deletes it. Status, progress and cancellation are atomics
 * shared with that thread, and the mutex guards the error and the started and finished flags. The
 * remaining settings are read by the thread without a lock, so they must be set before
 * exportAsynchronously and left alone while it runs.
 */
#include "media/export_session.h"

#include <cctype>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "media/export_job.h"

namespace vf::media {
namespace {

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Makes a rename in `dir` durable: without it a power cut can bring back the old name.
void syncFolder(const std::string& path) {
    const std::filesystem::path p(path);
    // A bare name such as "movie.mov" has no parent path; its folder is the current one.
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename has already happened, so a folder that cannot be opened does not
    // fail the export.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Renames the finished file over whatever is at the output (atomically: a reader sees the old
// movie or the new one, never neither).
MediaError replaceIntoPlace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return {MediaErrorCode::CannotWrite,
                "The movie could not be saved as \"" + baseName(to) + "\": " + std::strerror(errno) + "."};
    }
    syncFolder(to);
    return {};
}

// Moves the finished file into place unless something appeared at the output meanwhile.
MediaError moveIntoPlace(const std::string& from, const std::string& to) {
    // The test for an existing file and the rename are one step in the kernel. The earlier check
    // in run() cannot replace it, as a file may appear during the export.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {  // a file system without no-replace renames
        // link() fails with EEXIST when the name is taken, so it keeps the no-replace promise; the
        // temporary name is dropped only after the new one exists.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return {};
        }
        // From here on the link's failure is the one to report, not the unsupported rename.
        err = errno;
    }
    if (err == EEXIST) return {MediaErrorCode::FileAlreadyExists, "A file already exists at \"" + baseName(to) + "\"."};
    return {MediaErrorCode::CannotWrite, "The movie could not be saved as \"" + baseName(to) + "\": " + std::strerror(err) + "."};
}

// The process umask, read without changing it (umask() would race with other threads).
mode_t currentUmask() {
    FILE* f = std::fopen("/proc/self/status", "r");
    // Used when the status file cannot be read or has no such line.
    mode_t mask = 022;
    if (!f) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned value = 0;
        // %o reads the digits as octal, and the space in the pattern also matches a tab.
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = mode_t(value);
            break;
        }
    }
    std::fclose(f);
    return mask;
}

// Reserves a unique temporary name in the output's folder.
std::string reserveTemporaryPath(const std::string& output, MediaError& error) {
    const std::filesystem::path out(output);
    const std::filesystem::path dir = out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
    std::string hiddenName(".");
    hiddenName.append(out.filename().string()).append(".XXXXXX.part");
    std::string pattern = (dir / hiddenName).string();
    // The 5 is the length of ".part", which follows the six X's. For "/v/a.mov" the pattern is
    // "/v/.a.mov.XXXXXX.part"; mkstemps creates the file and writes the chosen name into the
    // pattern itself. Being in the output's folder lets the final step be a plain rename.
    const int fd = ::mkstemps(pattern.data(), 5);
    if (fd < 0) {
        const int err = errno;
        error = {MediaErrorCode::CannotWrite,
                 "The movie cannot be written to the folder of \"" + out.filename().string() + "\": " + std::strerror(err) + "."};
        return {};
    }
    // mkstemps makes the file private (0600); a movie is an ordinary file (0666 less umask).
    ::fchmod(fd, 0666 & ~currentUmask());
    ::close(fd);
    return pattern;
}

// One track with content is enough; a composition whose tracks are all empty counts as nothing to
// export.
bool sourceHasTracks(const Composition& c) {
    for (const auto& t : c.tracks()) {
        if (!t->isEmpty()) return true;
    }
    return false;
}

}  // namespace

// Matches exactly, case included: "MOV" gives nothing here, while movieFileTypeForPath ignores
// case.
std::optional<FileType> fileTypeFromIdentifier(std::string_view id) {
    if (id == "com.apple.quicktime-movie" || id == "mov") return FileType::QuickTimeMovie;
    if (id == "public.mpeg-4" || id == "mp4") return FileType::MPEG4;
    if (id == "com.apple.m4a-audio" || id == "m4a") return FileType::AppleM4A;
    return std::nullopt;
}

const char* fileTypeIdentifier(FileType type) {
    switch (type) {
    case FileType::QuickTimeMovie: return "com.apple.quicktime-movie";
    case FileType::MPEG4: return "public.mpeg-4";
    case FileType::AppleM4A: return "com.apple.m4a-audio";
    }
    return "";
}

ExportSession::ExportSession(std::shared_ptr<Asset> asset, std::shared_ptr<Composition> composition, ExportPreset preset)
    : asset_(std::move(asset)), composition_(std::move(composition)), preset_(preset) {}

ExportSession::~ExportSession() = default;

std::shared_ptr<ExportSession> ExportSession::create(std::shared_ptr<Asset> asset, ExportPreset preset) {
    if (!asset) return nullptr;
    auto composition = Composition::fromAsset(asset);
    // The constructor is private, so std::make_shared could not call it. The composition is built
    // first because the asset is moved away here.
    return std::shared_ptr<ExportSession>(new ExportSession(std::move(asset), std::move(composition), preset));
}

std::shared_ptr<ExportSession> ExportSession::create(std::shared_ptr<Composition> composition, ExportPreset preset) {
    if (!composition) return nullptr;
    // With no asset, run() skips the readability check and relies on the composition alone.
    return std::shared_ptr<ExportSession>(new ExportSession(nullptr, std::move(composition), preset));
}

std::vector<ExportPreset> ExportSession::exportPresetsCompatibleWithAsset(const Asset& asset) {
    if (!asset.isReadable()) return {};
    const bool video = !asset.tracksWithMediaType(MediaType::Video).empty();
    const bool audio = !asset.tracksWithMediaType(MediaType::Audio).empty();
    std::vector<ExportPreset> presets;
    if (video || audio) {
        presets = {ExportPreset::HighestQuality, ExportPreset::MediumQuality, ExportPreset::Passthrough};
    }
    if (audio) presets.push_back(ExportPreset::AppleM4A);
    return presets;
}

void ExportSession::setOutputURL(const QUrl& url) {
    // A URL without the file scheme is kept as its text, so a QUrl made from the bare path
    // "/v/a.mov" still works.
    outputPath_ = url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString();
}

bool ExportSession::setOutputFileType(std::string_view identifier) {
    const auto type = fileTypeFromIdentifier(identifier);
    if (!type) return false;
    fileType_ = *type;
    return true;
}

std::optional<MediaError> ExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void ExportSession::exportAsynchronously(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        // The completion of a refused second call is dropped without being run.
        if (started_) return;
        started_ = true;
    }
    // The thread holds the session, so a caller may drop its reference while it runs.
    std::thread([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->run(std::move(completion));
    }).detach();
}

// Only raises a flag, which the job sees through ExportJob::cancelled. It is never cleared, so a
// cancel made before the start still counts.
void ExportSession::cancelExport() { cancelled_ = true; }

void ExportSession::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    // Without a start nothing would ever signal the condition. Do not call this from the
    // completion: finished_ turns true only after the completion returns, so it would wait for
    // itself.
    if (!started_) return;
    finishedCondition_.wait(lock, [this] { return finished_; });
}

void ExportSession::run(std::function<void()> completion) {
    status_ = ExportStatus::Exporting;
    MediaError result;
    std::string temporary;
    // The first failing test gives the error. A MediaError tests true when it holds an error, so
    // !result below means that all went well so far.
    const auto check = [&]() -> MediaError {
        if (outputPath_.empty()) return {MediaErrorCode::InvalidArgument, "No output file was set for the export."};
        if (!fileType_) return {MediaErrorCode::InvalidArgument, "No output file type was set for the export."};
        if (asset_ && !asset_->isReadable()) return asset_->error();
        if (!sourceHasTracks(*composition_)) {
            return {MediaErrorCode::NoMediaTracks, "There is nothing to export: the movie has no video or audio track."};
        }
        struct stat st {};
        // lstat does not follow links, so a symbolic link counts as taken even if its target is
        // gone. Testing now spares a whole render that moveIntoPlace would refuse.
        if (!replacesExistingOutput_ && ::lstat(outputPath_.c_str(), &st) == 0) {
            return {MediaErrorCode::FileAlreadyExists, "A file already exists at \"" + baseName(outputPath_) + "\"."};
        }
        return {};
    };
    result = check();
    if (!result) {
        detail::ExportJob job;
        job.composition = composition_;
        job.preset = preset_;
        job.fileType = *fileType_;
        const TimeRange whole = TimeRange::make(Time::zero(), composition_->duration());
        // A range that was set must make sense: an end before the start is an error, not
        // "the whole movie".
        const bool rangeSet = timeRangeSet_;
        // With a 10 s movie, a range from 8 s to 15 s becomes 8 s to 10 s.
        job.timeRange = rangeSet ? timeRange_.intersection(whole) : whole;
        job.videoComposition = videoComposition_;
        job.optimizeForNetworkUse = optimizeForNetwork_;
        job.copiesUntouchedVideo = copiesUntouchedVideo_;
        job.copiesUntouchedSound = copiesUntouchedSound_;
        job.cancelled = &cancelled_;
        job.progress = &progress_;
        job.copiedStreams = &copiedStreams_;
        // Tests the range as it was set, before the clamped one, so that a malformed range and one
        // outside the movie get different messages.
        if (rangeSet && !timeRange_.isValid()) {
            result = {MediaErrorCode::InvalidArgument,
                      "The time range to export is not valid (a time is missing or its end is before its start)."};
        } else if (rangeSet && job.timeRange.isEmpty()) {
            result = {MediaErrorCode::InvalidArgument, "The time range to export lies outside the movie."};
        } else {
            // A failure here is written into result, which keeps the job below from running.
            temporary = reserveTemporaryPath(outputPath_, result);
        }
        if (!result) {
            job.writePath = temporary;
            result = detail::runExportJob(job);
        }
        // A cancel that arrives as the job succeeds still discards the file. Past this line the
        // move is carried out regardless.
        if (!result && cancelled_) result = {MediaErrorCode::Cancelled, "The export was cancelled."};
        if (!result) {
            result = replacesExistingOutput_ ? replaceIntoPlace(temporary, outputPath_) : moveIntoPlace(temporary, outputPath_);
        }
        // Covers a failed job, a cancel and a failed move alike. The name is empty when none could
        // be reserved.
        if (result && !temporary.empty()) ::unlink(temporary.c_str());
    }
    {
        std::lock_guard lock(mutex_);
        if (result) error_ = result;
    }
    // The error and the full progress are stored before the status, so whoever sees a final status
    // finds them already in place.
    if (!result) progress_ = 1.0f;
    status_ = !result ? ExportStatus::Completed
                      : (result.code == MediaErrorCode::Cancelled ? ExportStatus::Cancelled : ExportStatus::Failed);
    // Runs without the mutex, so it may call error(), and before finished_ is set, so
    // waitUntilFinished returns only after it.
    if (completion) completion();
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    // The thread's own reference to the session keeps the condition variable alive through this
    // call.
    finishedCondition_.notify_all();
}

std::optional<FileType> movieFileTypeForPath(std::string_view path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/clips.mov/take" has its dot at 6 and its
    // slash at 10, so it names no type.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    std::string extension(path.substr(dot + 1));
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mp4" || extension == "m4v") return FileType::MPEG4;
    if (extension == "mov") return FileType::QuickTimeMovie;
    return std::nullopt;
}

}  // namespace vf::media

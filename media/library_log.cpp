/*
 * Funnels FFmpeg's log callback into one process-wide sink, one whole line at a time. The callback
 * runs on whichever thread is logging, so the pieces of a line gather in thread-local storage and
 * the shared sink is locked only once a line is complete. The file name comes from the log context
 * where it gives one, else from what the thread last set with setLoggedFile. Decoders carry a
 * pointer to their file's name, which lets lines from their worker threads be named too.
 */
#include "media/library_log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace vf::media {
namespace {

std::mutex& sinkMutex() {
    // Never freed, so a thread that still logs while static objects are destroyed at exit finds it
    // alive.
    static auto* m = new std::mutex;
    return *m;
}
LibraryLogSink& sink() {
    static auto* s = new LibraryLogSink;
    return *s;
}

thread_local std::string loggedFile;   // the file this thread reads
thread_local std::string partialLine;  // FFmpeg writes some lines in pieces
// FFmpeg's note of whether the next piece starts a new line; it must survive between calls,
// separately for each thread.
thread_local int printPrefix = 1;

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Every file name a decoder was given, kept for the process's life (their addresses are
// the decoders' `opaque`); as many as the files opened.
std::mutex& namesMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<std::string>& names() {
    // A set's elements stay put when others are inserted, so the addresses handed out remain
    // valid.
    static auto* n = new std::set<std::string>;
    return *n;
}
std::set<const void*>& nameAddresses() {
    static auto* a = new std::set<const void*>;
    return *a;
}

// The file a log context concerns: a demuxer's or muxer's own, else the thread's.
std::string fileFor(void* context) {
    if (context) {
        // FFmpeg's log contexts begin with a pointer to their AVClass, which tells what the struct
        // is before it is cast.
        const AVClass* cls = *static_cast<AVClass**>(context);
        if (cls && (cls->category == AV_CLASS_CATEGORY_DEMUXER || cls->category == AV_CLASS_CATEGORY_MUXER ||
                    std::string_view(cls->class_name) == "AVFormatContext")) {
            const auto* format = static_cast<const AVFormatContext*>(context);
            if (format->url && *format->url) return fileNameOf(format->url);
        }
        if (cls && std::string_view(cls->class_name) == "AVCodecContext") {
            const void* opaque = static_cast<const AVCodecContext*>(context)->opaque;
            std::lock_guard lock(namesMutex());
            // The pointer is read as a string only if nameDecoderFile registered it; another
            // decoder's `opaque` could be anything.
            if (opaque && nameAddresses().count(opaque)) return *static_cast<const std::string*>(opaque);
        }
    }
    return loggedFile.empty() ? std::string() : fileNameOf(loggedFile);
}

void onLibraryLog(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg's levels grow as severity falls, and a custom callback has to filter them itself.
    if (level > AV_LOG_WARNING) return;
    char text[1024];
    av_log_format_line2(context, level, format, arguments, text, sizeof text, &printPrefix);
    partialLine += text;
    if (partialLine.empty() || partialLine.back() != '\n') return;
    partialLine.pop_back();
    const std::string file = fileFor(context);
    const std::string line = "FFmpeg " + std::string(level <= AV_LOG_ERROR ? "error" : "warning") +
                             (file.empty() ? std::string() : " (" + file + ")") + ": " + partialLine;
    partialLine.clear();
    // The sink runs under this lock, so it must not call setLibraryLogSink or logLibraryDetail.
    std::lock_guard lock(sinkMutex());
    if (sink()) sink()(line);
}

}  // namespace

void setLibraryLogSink(LibraryLogSink newSink) {
    detail::routeLibraryLog();
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

namespace detail {

void routeLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(onLibraryLog);
    });
}

void setLoggedFile(const std::string& path) { loggedFile = path; }

void logLibraryDetail(const std::string& line) {
    std::lock_guard lock(sinkMutex());
    if (sink()) sink()("FFmpeg detail" + (loggedFile.empty() ? std::string() : " (" + fileNameOf(loggedFile) + ")") + ": " + line);
}

void nameDecoderFile(AVCodecContext* decoder, const std::string& path) {
    if (!decoder) return;
    std::lock_guard lock(namesMutex());
    // A name already present gives back the existing string, so decoders of equally named files
    // share one address.
    const std::string& name = *names().insert(fileNameOf(path)).first;
    nameAddresses().insert(&name);
    decoder->opaque = const_cast<std::string*>(&name);
}

}  // namespace detail
}  // namespace vf::media

/*
 * Finds song files in folders and reads their tags, cover and length with FFmpeg, trying a short
 * decode to learn whether they can be played. scan walks the folders and calls readMediaItem only
 * for files that the cache doesn't hold with the same size and change time, then sorts the result.
 * scanInBackground runs scan on a detached thread and posts the result to the application's event
 * loop. The cache is shared by all scans in the process, so it is touched only under its mutex.
 */
#include "platform/music/music_library.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>
#include <thread>

#include "media/input_door.h"
#include "platform/bundle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vf::platform {

namespace {

// Lower case, without the dot; scan lowers a file's suffix before it looks here, so "SONG.MP3"
// matches too.
const QStringList kSongSuffixes = {"m4a", "mp3", "aac", "flac", "ogg", "oga", "opus", "wav", "wma", "mka", "alac", "aif", "aiff"};

// Looks in `first`, then in `second`; a value of nothing but spaces counts as missing, so the
// second can still supply one. Some formats, such as Ogg, keep their tags on the stream and not on
// the container.
QString tag(AVDictionary* first, AVDictionary* second, const char* key) {
    for (AVDictionary* dict : {first, second}) {
        if (const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0)) {
            const QString v = QString::fromUtf8(e->value).trimmed();
            if (!v.isEmpty()) return v;
        }
    }
    return {};
}

// True when the stream's first packets decode to sound.
bool decodesSound(AVFormatContext* fmt, int index) {
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    bool ok = ctx && avcodec_parameters_to_context(ctx, par) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0;
    bool decoded = false;
    if (ok) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // A decoder may take several packets before it gives its first frame, so one empty answer
        // isn't a failure. The limit of 64 counts packets of every stream, and the loop ends at
        // the first frame with samples.
        for (int read = 0; !decoded && read < 64 && av_read_frame(fmt, pkt) >= 0; ++read) {
            if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) >= 0) {
                decoded = avcodec_receive_frame(ctx, frame) >= 0 && frame->nb_samples > 0;
            }
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return decoded;
}

struct CacheEntry {
    qint64 size;
    QDateTime modified;
    MediaItem item;
};

// Scans may run on several threads at once; hold this for each use of cache().
std::mutex cacheMutex;
QHash<QString, CacheEntry>& cache() {
    static QHash<QString, CacheEntry> entries;
    return entries;
}

}  // namespace

MediaItem readMediaItem(const QString& path) {
    MediaItem item;
    item.filePath = path;
    // Set before the file is opened, so an early return still gives a usable entry: "my.song.mp3"
    // is titled "my.song", with no duration and no URL.
    item.title = QFileInfo(path).completeBaseName();
    // A song file that is really a playlist or list of other files is refused here, before
    // anything it names is fetched: it stays in the list, without a sound to play.
    const auto input = media::door::InputFile::open(QFile::encodeName(path).toStdString(), {}, nullptr);
    if (!input) return item;
    // Borrowed from `input`, which has to outlive each use of it.
    AVFormatContext* fmt = input->context();
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int audio = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        AVDictionary* streamTags = audio >= 0 ? fmt->streams[audio]->metadata : nullptr;
        if (const QString t = tag(fmt->metadata, streamTags, "title"); !t.isEmpty()) item.title = t;
        item.artist = tag(fmt->metadata, streamTags, "artist");
        item.albumTitle = tag(fmt->metadata, streamTags, "album");
        // FFmpeg counts in units of 1/AV_TIME_BASE second, so 1500000 gives 1.5. An unknown
        // duration is a negative value there and leaves 0.
        if (fmt->duration > 0) item.playbackDuration = double(fmt->duration) / AV_TIME_BASE;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream* s = fmt->streams[i];
            if ((s->disposition & AV_DISPOSITION_ATTACHED_PIC) && s->attached_pic.size > 0) {
                item.artwork = QImage::fromData(s->attached_pic.data, s->attached_pic.size);
                break;
            }
        }
        // Last, because the trial decode reads packets and moves the position in the file.
        if (audio >= 0 && decodesSound(fmt, audio)) item.assetURL = QUrl::fromLocalFile(path);
    }
    return item;
}

QStringList MusicLibrary::defaultFolders() {
    QStringList folders;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty()) folders << music;
    const QString bundled = Bundle::main().root() + QStringLiteral("/Music");
    if (QFileInfo(bundled).isDir()) folders << bundled;
    return folders;
}

std::vector<MediaItem> MusicLibrary::scan(const QStringList& folders) {
    std::vector<MediaItem> items;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (!kSongSuffixes.contains(info.suffix().toLower())) continue;
            const QString path = info.absoluteFilePath();
            {
                // Held for the lookup only and released before the file is read, so a slow file
                // doesn't hold up another scan.
                std::lock_guard lock(cacheMutex);
                const auto hit = cache().constFind(path);
                if (hit != cache().constEnd() && hit->size == info.size() && hit->modified == info.lastModified()) {
                    items.push_back(hit->item);
                    continue;
                }
            }
            MediaItem item = readMediaItem(path);
            {
                std::lock_guard lock(cacheMutex);
                // Songs that can't be played are kept as well, so a damaged file isn't tried again
                // until its size or change time differs.
                cache().insert(path, CacheEntry{info.size(), info.lastModified(), item});
            }
            items.push_back(std::move(item));
        }
    }
    // Case is ignored, so "autumn" comes before "Blue"; songs equal in title and artist keep the
    // order they were found in.
    std::stable_sort(items.begin(), items.end(), [](const MediaItem& a, const MediaItem& b) {
        const int byTitle = a.title.compare(b.title, Qt::CaseInsensitive);
        return byTitle != 0 ? byTitle < 0 : a.artist.compare(b.artist, Qt::CaseInsensitive) < 0;
    });
    return items;
}

void MusicLibrary::scanInBackground(const QStringList& folders, std::function<void(std::vector<MediaItem>)> done) {
    std::thread([folders, done = std::move(done)]() mutable {
        auto items = scan(folders);
        // Mutable, so that the songs can be moved on to `done` and not copied; it runs only once.
        auto deliver = [done = std::move(done), items = std::move(items)]() mutable {
            if (done) done(std::move(items));
        };
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
        } else {
            // Without an application there is no event loop to post to, so `done` runs on this
            // worker thread.
            deliver();
        }
    }).detach();
}

}  // namespace vf::platform

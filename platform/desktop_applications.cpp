// GIO first: its headers use words that Qt's headers define as macros ("signals").
#include <gio/gio.h>

#include "platform/desktop_applications.h"

#include <QFileInfo>

#include <memory>

namespace vf::platform {

namespace {

// Deleter for strings GLib allocates: they have to go back through g_free, not delete. unique_ptr
// skips the deleter for a null pointer.
struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFree>;

// Owns the list nodes and one reference to each entry, so a GAppInfo pointer taken from the list
// without a reference of its own is valid only while this object lives.
struct GAppInfoList {
    GList* list = nullptr;
    ~GAppInfoList() { g_list_free_full(list, g_object_unref); }
};

// Applications for `contentType`, as the registry lists them (recommended and fallback ones).
GAppInfoList applicationsFor(const QString& contentType) {
    GAppInfoList apps;
    // An empty type leaves the list null, which GLib treats as an empty list, so the callers'
    // loops simply do not run.
    if (!contentType.isEmpty()) apps.list = g_app_info_get_all_for_type(contentType.toUtf8().constData());
    return apps;
}

}  // namespace

QString contentTypeForFile(const QString& file) {
    const QByteArray name = QFile::encodeName(file);
    QByteArray head;
    QFile f(file);
    // When the file cannot be opened, `head` stays empty and the guess rests on the name alone.
    if (f.open(QIODevice::ReadOnly)) head = f.read(4096);
    gboolean uncertain = FALSE;
    GString type(g_content_type_guess(name.constData(), reinterpret_cast<const guchar*>(head.constData()),
                                      gsize(head.size()), &uncertain));
    if (!type) return {};
    // GIO's content types are platform strings that need not be MIME types, hence the conversion;
    // the raw type stands in when there is no MIME form.
    GString mime(g_content_type_get_mime_type(type.get()));
    return QString::fromUtf8(mime ? mime.get() : type.get());
}

QList<DesktopApplication> applicationsForFile(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) return {};
    const QString type = contentTypeForFile(file);
    GAppInfoList apps = applicationsFor(type);
    QList<DesktopApplication> result;
    for (GList* l = apps.list; l; l = l->next) {
        auto* app = G_APP_INFO(l->data);
        const char* id = g_app_info_get_id(app);
        // An entry without an id could not be found again by launchApplication, which matches on
        // the id.
        if (!id || !g_app_info_should_show(app)) continue;
        const QString appId = QString::fromUtf8(id);
        bool seen = false;
        // The first entry with an id wins, which keeps the registry's order.
        for (const DesktopApplication& known : result) seen = seen || known.id == appId;
        if (seen) continue;
        result.append({appId, QString::fromUtf8(g_app_info_get_display_name(app))});
    }
    return result;
}

bool launchApplication(const QString& id, const QString& file, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    GAppInfoList apps = applicationsFor(contentTypeForFile(file));
    // Borrowed from `apps`, which lives until the function returns, so no reference is taken.
    GAppInfo* chosen = nullptr;
    // The id is looked up among the applications for this file's type, so one installed for other
    // types is refused.
    for (GList* l = apps.list; l && !chosen; l = l->next) {
        const char* appId = g_app_info_get_id(G_APP_INFO(l->data));
        if (appId && QString::fromUtf8(appId) == id) chosen = G_APP_INFO(l->data);
    }
    if (!chosen) return fail(QStringLiteral("%1 does not open this kind of file.").arg(id));
    GFile* target = g_file_new_for_path(QFile::encodeName(file).constData());
    // A one-node list on the stack: the launch only reads it, so just `target` has to be released,
    // whether or not the start succeeded.
    GList files{target, nullptr, nullptr};
    GError* gerror = nullptr;
    const gboolean started = g_app_info_launch(chosen, &files, nullptr, &gerror);
    g_object_unref(target);
    if (!started) {
        // The message is copied before the error that owns it is freed.
        const QString why = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("it could not be started.");
        if (gerror) g_error_free(gerror);
        return fail(why);
    }
    return true;
}

}  // namespace vf::platform

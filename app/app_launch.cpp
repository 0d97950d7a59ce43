#include "app/app_launch.h"

#include "app/app_delegate.h"
#include "app/app_screens.h"
#include "app/first_page_controller.h"
#include "platform/bundle.h"
#include "platform/picker/movie_thumbnail.h"
#include "platform/log.h"
#include "platform/navigation_controller.h"
#include "platform/picker/photo_access_prompt.h"
#include "platform/picker/shared_photo_library.h"
#include "platform/screen.h"
#include "platform/storyboard.h"
#include "platform/window.h"

#include <QGuiApplication>

// The picker shows real first frames once the media layer offers frame grabs.
#if __has_include("media/image_generator.h")
#include "media/asset.h"
#include "media/image_generator.h"
#define VF_HAVE_FRAME_GRAB 1
#endif

// Renders run on the media layer's render runner once it exists.
#if __has_include("media/render_runner.h")
#include "media/render_runner.h"
#define VF_HAVE_RENDER_RUNNER 1
#endif

namespace vf::app {

std::optional<LaunchOptions> parseLaunchOptions(const QStringList& arguments, QString* error) {
    LaunchOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        QString value;
        if (arg == QStringLiteral("--screen") && i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (arg.startsWith(QStringLiteral("--screen="))) {
            value = arg.mid(9);
        } else if (arg == QStringLiteral("--screen")) {
            if (error) *error = QStringLiteral("--screen needs a size such as 375x667");
            return std::nullopt;
        } else {
            continue;  // Qt's own options (-platform, ...) are left to QApplication
        }
        options.screenSize = platform::parseScreenSize(value);
        if (!options.screenSize) {
            if (error) *error = QStringLiteral("Unusable screen size \"%1\": give WIDTHxHEIGHT, e.g. 375x667").arg(value);
            return std::nullopt;
        }
    }
    return options;
}

namespace {

void preparePhotoLibrary(bool seed) {
    QString error;
    const std::shared_ptr<photos::PhotoLibrary> library = platform::sharedPhotoLibrary(&error);
    if (!library) return;  // logged; the picker explains it to the user
    library->setAuthorizationPrompt(platform::makeAlertAuthorizationPrompt());
    if (!seed) return;
    std::vector<std::filesystem::path> samples;
    for (const char* name : {"sample", "sample-portrait"}) {
        const QString path = platform::Bundle::main().pathForResource(QString::fromLatin1(name), QStringLiteral("mov"));
        if (!path.isEmpty()) samples.emplace_back(path.toStdString());
    }
    library->seedIfEmpty(samples);
}

void installFrameGrabber() {
#ifdef VF_HAVE_FRAME_GRAB
    platform::setMovieFrameGrabber([](const std::filesystem::path& movie, QSize size) {
        std::shared_ptr<media::Asset> asset = media::Asset::open(movie.string());
        if (!asset) return QImage();
        media::ImageGenerator generator(asset);
        generator.setAppliesPreferredTrackTransform(true);
        media::MediaError error;
        const QImage frame = generator.copyImageAtTime(media::Time::zero(), nullptr, &error);
        if (frame.isNull()) return frame;
        return frame.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    });
#endif
}

}  // namespace

namespace {

// Quitting stops any render still running or waiting: it is cancelled, its encoder threads are
// joined and its partial file removed before the app goes on to quit, and the movie it would
// have replaced stays as it was.
void stopRendersAtQuit() {
#ifdef VF_HAVE_RENDER_RUNNER
    static bool connected = false;
    if (connected || !QCoreApplication::instance()) return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { media::RenderRunner::shared().cancelAll(); });
#endif
}

}  // namespace

std::unique_ptr<AppDelegate> launchApplication(const LaunchOptions& options) {
    stopRendersAtQuit();
    if (options.screenSize) platform::Screen::mainScreen().setSize(*options.screenSize);
    platform::Bundle::main().registerFonts();
    registerAppScreens(platform::Storyboard::main());
    installFrameGrabber();
    preparePhotoLibrary(options.seedLibrary);

    auto delegate = std::make_unique<AppDelegate>();
    delegate->window = std::make_unique<platform::Window>();
    delegate->window->setWindowTitle(platform::Bundle::main().displayName());
    auto* home = new FirstPageController;
    delegate->window->setRootViewController(new platform::NavigationController(home));
    delegate->applicationDidFinishLaunchingWithOptions({});
    delegate->window->makeKeyAndVisible();
    return delegate;
}

}  // namespace vf::app

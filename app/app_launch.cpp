/*
 * Reads the command line into LaunchOptions and brings the app up from them. Parsing and the help
 * text share one set of option definitions. launchApplication prepares what the whole process uses
 * first, from the screen size to the photo library, then builds the delegate with its window and
 * home page, and opens a given movie last. The caller owns the returned delegate and, through it,
 * the window. In an app that already runs, openHandedOverMovie brings that window forward and
 * passes the movie to the same home page. Frame grabs and the render stop are compiled in only
 * when the media headers are found.
 */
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

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>

// The picker shows real first frames once the media layer offers frame grabs.
#if __has_include("media/image_generator.h")
#include "media/asset.h"
#include "media/image_generator.h"
#include "media/media_log.h"
#define VF_HAVE_FRAME_GRAB 1
#endif

// Renders run on the media layer's render runner once it exists.
#if __has_include("media/render_runner.h")
#include "media/render_runner.h"
#define VF_HAVE_RENDER_RUNNER 1
#endif

namespace vf::app {

namespace {

// The program's options, for parsing and for --help alike.
struct LaunchParser {
    QCommandLineParser parser;
    QCommandLineOption screen{QStringLiteral("screen"),
                              QStringLiteral("Shows the app as a phone screen of this size (default 375x812)."),
                              QStringLiteral("WIDTHxHEIGHT")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows these options.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Shows the version.")};
    LaunchParser() {
        parser.setApplicationDescription(
            QStringLiteral("Video Filters: trim, reframe and decorate movies. With FILE, the movie opens in the "
                           "editor at once; when the app already runs, it gets FILE and no second window "
                           "opens."));
        parser.addOption(screen);
        parser.addOption(help);
        parser.addOption(version);
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A movie to edit."),
                                     QStringLiteral("[FILE]"));
    }
};

}  // namespace

std::optional<LaunchOptions> parseLaunchOptions(const QStringList& arguments, QString* error) {
    LaunchParser p;
    LaunchOptions options;
    // parse() reports bad arguments through its result, where process() would print a message and
    // end the program; the caller decides what to do. The first argument is taken as the program's
    // name and skipped.
    if (!p.parser.parse(arguments)) {
        if (error) *error = p.parser.errorText();
        return std::nullopt;
    }
    // These are only noted, and checking goes on: --help together with an unusable screen size
    // still returns an error.
    options.showHelp = p.parser.isSet(p.help);
    options.showVersion = p.parser.isSet(p.version);
    if (p.parser.isSet(p.screen)) {
        const QString value = p.parser.value(p.screen);
        options.screenSize = platform::parseScreenSize(value);
        if (!options.screenSize) {
            if (error) *error = QStringLiteral("Unusable screen size \"%1\": give WIDTHxHEIGHT, e.g. 375x667").arg(value);
            return std::nullopt;
        }
    }
    const QStringList files = p.parser.positionalArguments();
    if (files.size() > 1) {
        if (error) *error = QStringLiteral("One movie at a time: %1 files given").arg(files.size());
        return std::nullopt;
    }
    if (!files.isEmpty()) options.movie = files.first();
    return options;
}

QString launchHelpText() {
    LaunchParser p;
    QString text = QStringLiteral("Usage: videofilters [options] [FILE]\n\n") +
                   p.parser.applicationDescription() + QStringLiteral("\n\nOptions:\n");
    // Listed by hand, so an option added to LaunchParser appears in the help only when it is added
    // here as well.
    for (const QCommandLineOption* o : {&p.screen, &p.help, &p.version}) {
        QString names;
        // One-letter names get one dash and longer ones two, so h and help become "-h, --help".
        for (const QString& n : o->names()) names += (names.isEmpty() ? "" : ", ") + QString(n.size() == 1 ? "-" : "--") + n;
        if (!o->valueName().isEmpty()) names += QLatin1Char(' ') + o->valueName();
        // The negative width pads on the right to 24 columns: "--screen WIDTHxHEIGHT" has 21
        // characters and gets 3 spaces. A longer entry is not cut but pushes its description to
        // the right.
        text += QStringLiteral("  %1  %2\n").arg(names, -24).arg(o->description());
    }
    text += QStringLiteral("\nArguments:\n  %1  %2\n").arg(QStringLiteral("FILE"), -24).arg(QStringLiteral("A movie to edit."));
    return text;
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
        // A sample that the bundle does not have is left out rather than passed on as an empty
        // path.
        if (!path.isEmpty()) samples.emplace_back(path.toStdString());
    }
    library->seedIfEmpty(samples);
}

void installFrameGrabber() {
#ifdef VF_HAVE_FRAME_GRAB
    // What the media layer notes about files it shows anyway goes to the app's log.
    media::setMediaLogSink([](const std::string& line) { platform::logMessage(QString::fromStdString(line)); });
    platform::setMovieFrameGrabber([](const std::filesystem::path& movie, QSize size) {
        return media::coverThumbnail(media::Asset::open(movie.string()), size);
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
    // Connects at most once per process, however often the app is launched in it. Without an
    // application object it returns before setting the flag, so a later call can still connect.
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

    // From here on AppDelegate::shared() answers, so the window and the home page are built with
    // the delegate already in place.
    auto delegate = std::make_unique<AppDelegate>();
    delegate->window = std::make_unique<platform::Window>();
    delegate->window->setWindowTitle(platform::Bundle::main().displayName());
    auto* home = new FirstPageController;
    delegate->window->setRootViewController(new platform::NavigationController(home));
    // Has to run before a movie opens, because it empties the sticker tag registry.
    delegate->applicationDidFinishLaunchingWithOptions({});
    delegate->window->makeKeyAndVisible();
    // A relative path is resolved against the current directory: clip.mov started from /tmp
    // becomes /tmp/clip.mov. The home page is on screen by now.
    if (!options.movie.isEmpty()) home->openMovie(QUrl::fromLocalFile(QFileInfo(options.movie).absoluteFilePath()));
    return delegate;
}

void openHandedOverMovie(AppDelegate& app, const QString& movie) {
    if (!app.window) return;
    app.window->show();
    app.window->raise();
    app.window->activateWindow();
    auto* nav = dynamic_cast<platform::NavigationController*>(app.window->rootViewController());
    // value(0) gives nullptr for an empty stack, where indexing would be out of range. The home
    // page is the bottom of the stack, whatever has been pushed over it.
    auto* home = nav ? dynamic_cast<FirstPageController*>(nav->viewControllers().value(0)) : nullptr;
    // The path is used as given, so it should be absolute: the sender's current directory is not
    // known here. An empty one only brings the window forward.
    if (home && !movie.isEmpty()) home->openMovie(QUrl::fromLocalFile(movie));
}

}  // namespace vf::app

// The `videofilters` program: the app in a phone-sized window.
//   videofilters [--screen WIDTHxHEIGHT] [FILE]
// One app runs per user: a later start hands FILE to it (see instance_channel.h) and exits.
#include "app/app_delegate.h"
#include "app/app_launch.h"
#include "app/instance_channel.h"
#include "media/library_log.h"
#include "platform/bundle.h"
#include "platform/log.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

// Ctrl-C in the terminal and SIGTERM (logging out) quit the app the ordinary way, so that a
// running render is stopped and cleaned up as on any quit. The handler only writes a byte; the
// event loop reads it and quits.
int gSignalPipe[2] = {-1, -1};

extern "C" void forwardSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[0], &byte, 1);
}

void quitOnSignals(QApplication& application) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// --help and --version answer before anything graphical starts, so they work without a display.
int answerWithoutWindow(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const auto options = vf::app::parseLaunchOptions(arguments, &error);
    if (!options) return -1;  // perhaps Qt's own options: QApplication reads them first
    if (options->showHelp) {
        std::fputs(qPrintable(vf::app::launchHelpText()), stdout);
        return 0;
    }
    if (options->showVersion) {
        std::printf("videofilters %s\n", qPrintable(vf::platform::Bundle::main().shortVersion()));
        return 0;
    }
    return -1;
}

// Ends the process without tearing down the libraries' global state (see the end of main).
[[noreturn]] void leaveApplication(int status) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--version") == 0) {
            const int answered = answerWithoutWindow(argc, argv);
            if (answered >= 0) return answered;
            break;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("videofilters"));
    // FFmpeg's own lines go to the app's log file with the file they concern, not to the terminal.
    vf::media::setLibraryLogSink([](const std::string& line) { vf::platform::logFileMessage(QString::fromStdString(line)); });
    QApplication::setApplicationDisplayName(vf::platform::Bundle::main().displayName());
    QApplication::setApplicationVersion(vf::platform::Bundle::main().shortVersion());

    QString error;
    const auto options = vf::app::parseLaunchOptions(QApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "videofilters: %s\n", qPrintable(error));
        return 2;
    }
    if (options->showHelp) {
        std::fputs(qPrintable(vf::app::launchHelpText()), stdout);
        return 0;
    }
    // One window edits: when the app already runs, it gets the movie and this start ends.
    vf::app::InstanceChannel channel;
    if (!channel.isUsable()) {
        // No folder of this user's alone for the socket: handing the movie over could hand it
        // to another user, so this start runs on its own.
        std::fprintf(stderr,
                     "videofilters: no private folder for the socket that joins starts of the app "
                     "(set XDG_RUNTIME_DIR); running as a separate app\n");
    } else if (!channel.listen()) {
        if (channel.handOff(options->movie)) return 0;
        std::fprintf(stderr, "videofilters: another start of the app could not be reached; starting anyway\n");
    }
    std::unique_ptr<vf::app::AppDelegate> delegate = vf::app::launchApplication(*options);
    vf::app::AppDelegate* app = delegate.get();
    QObject::connect(&channel, &vf::app::InstanceChannel::movieHandedOver, &application,
                     [app](const QString& movie) {
                         vf::platform::log("Opening %@, handed over by a later start", movie);
                         vf::app::openHandedOverMovie(*app, movie);
                     });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application,
                     [app](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             app->applicationDidBecomeActive();
                         } else {
                             app->applicationWillResignActive();
                         }
                     });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [app] { app->applicationWillTerminate(); });
    quitOnSignals(application);
    const int status = QApplication::exec();
    delegate.reset();
    channel.close();
    // Qt 6.4's PulseAudio back end can abort inside libpulse while the application object tears
    // it down (its main loop still dispatching), so a quit after sound played could end in a
    // crash. Everything of the app's is closed by now (settings and log lines are written as
    // they come, renders replace a file only once they have succeeded), so the process ends
    // here, before that teardown.
    leaveApplication(status);
}

// The `videofilters` program: the app in a phone-sized window.
//   videofilters [--screen WIDTHxHEIGHT]
#include "app/app_delegate.h"
#include "app/app_launch.h"
#include "platform/bundle.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("videofilters"));
    QApplication::setApplicationDisplayName(vf::platform::Bundle::main().displayName());
    QApplication::setApplicationVersion(vf::platform::Bundle::main().shortVersion());

    QString error;
    const auto options = vf::app::parseLaunchOptions(QApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "videofilters: %s\n", qPrintable(error));
        return 2;
    }
    std::unique_ptr<vf::app::AppDelegate> delegate = vf::app::launchApplication(*options);
    vf::app::AppDelegate* app = delegate.get();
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
    return status;
}

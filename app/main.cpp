// The `videofilters` program: the app in a phone-sized window.
//   videofilters [--screen WIDTHxHEIGHT]
#include "app/app_delegate.h"
#include "app/app_launch.h"
#include "platform/bundle.h"

#include <QApplication>

#include <cstdio>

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
    const int status = QApplication::exec();
    delegate.reset();
    return status;
}

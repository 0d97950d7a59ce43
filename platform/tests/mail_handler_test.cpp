// Handing a mailto: address to the desktop: only when xdg-mime names a mail program is the
// desktop's opener (xdg-open, or xdg-email) started; without one the caller hears that no program took it.
// Fake xdg-mime, xdg-open and xdg-email programs on PATH stand for the desktop and record what they got.
#include "platform/tests/ui_helpers.h"
#include "platform/url_opener.h"
#include "testsupport/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace vf::platform {
namespace {

void writeScript(const std::filesystem::path& path, const QByteArray& body) {
    QFile f(QString::fromStdString(path.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(MailHandlerTest, OnlyARegisteredMailProgramIsHandedTheMail) {
    const QByteArray oldPath = qgetenv("PATH");
    struct Case {
        const char* name;
        QByteArray handler;  // what xdg-mime prints for the mailto scheme
        bool handed;
    };
    const std::vector<Case> cases = {
        {"a mail program is registered", "mail-program.desktop", true},
        {"none is registered", "", false},
    };
    const QUrl mail(QStringLiteral("mailto:help@example.org?subject=Hi%20there&body=a%26b%0D%0Ac"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vf::test::TempDir bin;
        const std::filesystem::path opened = bin / "opened.txt";
        writeScript(bin / "xdg-mime", "[ \"$*\" = 'query default x-scheme-handler/mailto' ] && echo '" + c.handler + "'\n");
        // The desktop's opener, or xdg-email where the platform plugin has no desktop services.
        for (const char* opener : {"xdg-open", "xdg-email"})
            writeScript(bin / opener, "printf '%s' \"$1\" > '" + QByteArray::fromStdString(opened.string()) + "'\n");
        qputenv("PATH", QByteArray::fromStdString(bin.path().string()) + ":" + oldPath);
        std::optional<bool> handed;
        openMailURL(mail, [&](bool h) { handed = h; });
        EXPECT_FALSE(handed) << "answered later, on the main thread";
        ASSERT_TRUE(test::waitUntil([&] { return handed.has_value(); }, 10000));
        EXPECT_EQ(*handed, c.handed);
        if (c.handed) {
            ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(opened); }, 10000));
            test::settle(100);
            QFile f(QString::fromStdString(opened.string()));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QUrl::fromEncoded(f.readAll()), mail);
        } else {
            test::settle(300);
            EXPECT_FALSE(std::filesystem::exists(opened));
        }
        qputenv("PATH", oldPath);
    }
}

}  // namespace
}  // namespace vf::platform

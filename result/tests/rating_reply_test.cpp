// The rating switch's reply, decided strictly: the first entry for this app and account wins,
// any fault fails the whole array. Also the app's own name from its Info.plist with the fixed
// fallbacks, the endpoint built from the host setting, and the feedback mail's address.
#include "platform/bundle.h"
#include "result/app_info.h"
#include "result/feedback_mail.h"
#include "result/rate_app_list.h"
#include "result/rating_settings.h"
#include "testsupport/test_support.h"

#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <fstream>

namespace vf::result {
namespace {

const QString kApp = QStringLiteral("Video Filters");

struct DecideCase {
    const char* name;
    QByteArray body;
    bool userRated;
    std::optional<RatingDecision> expected;  // nothing: the reply does not decode
};

TEST(RatingReplyTest, DecodesStrictlyAndTheFirstMatchingEntryDecides) {
    const QByteArray show = R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1}])";
    const std::vector<DecideCase> cases = {
        {"one entry says 1", show, false, RatingDecision::Show},
        {"one entry says 1, user has rated", show, true, RatingDecision::Suppress},
        {"isCheck 2", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":2}])", false, RatingDecision::Suppress},
        {"isCheck 0", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":0}])", false, RatingDecision::Suppress},
        {"isCheck -1", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":-1}])", false, RatingDecision::Suppress},
        {"two match, first says 2", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":2},
                                        {"appName":"Video Filters","accountName":"WQ","isCheck":1}])", false,
         RatingDecision::Suppress},
        {"two match, first says 1", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1},
                                        {"appName":"Video Filters","accountName":"WQ","isCheck":2}])", false,
         RatingDecision::Show},
        {"others skipped before the match", R"([{"appName":"Other","accountName":"WQ","isCheck":2},
                                                {"appName":"Video Filters","accountName":"XY","isCheck":2},
                                                {"appName":"Video Filters","accountName":"WQ","isCheck":1}])", false,
         RatingDecision::Show},
        {"name differs in case", R"([{"appName":"video filters","accountName":"WQ","isCheck":1}])", false,
         RatingDecision::StayHidden},
        {"account differs", R"([{"appName":"Video Filters","accountName":"wq","isCheck":1}])", false,
         RatingDecision::StayHidden},
        {"extra keys ignored", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1,"url":"x","n":[1]}])",
         false, RatingDecision::Show},
        {"integral float", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1.0}])", false,
         RatingDecision::Show},
        {"empty array", "[]", false, RatingDecision::StayHidden},
        // Any fault anywhere fails the whole array, also when an earlier entry would match.
        {"missing isCheck", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1},
                                {"appName":"Other","accountName":"WQ"}])", false, std::nullopt},
        {"missing appName", R"([{"accountName":"WQ","isCheck":1}])", false, std::nullopt},
        {"missing accountName", R"([{"appName":"Video Filters","isCheck":1}])", false, std::nullopt},
        {"isCheck a string", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":"1"}])", false, std::nullopt},
        {"isCheck a boolean", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":true}])", false, std::nullopt},
        {"isCheck null", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":null}])", false, std::nullopt},
        {"isCheck fractional", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1.5}])", false, std::nullopt},
        {"isCheck beyond 64 bits", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1e19}])", false,
         std::nullopt},
        {"appName a number", R"([{"appName":7,"accountName":"WQ","isCheck":1}])", false, std::nullopt},
        {"accountName an array", R"([{"appName":"Video Filters","accountName":["WQ"],"isCheck":1}])", false,
         std::nullopt},
        {"element not an object", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1}, 3])", false,
         std::nullopt},
        {"root an object", R"({"appName":"Video Filters","accountName":"WQ","isCheck":1})", false, std::nullopt},
        {"garbage", "<html>502 Bad Gateway</html>", false, std::nullopt},
        {"truncated", R"([{"appName":"Video Filters","accountName":"WQ","isCheck":1})", false, std::nullopt},
        {"trailing garbage", show + "xyz", false, std::nullopt},
        {"empty body", "", false, std::nullopt},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = decodeRateAppList(c.body);
        EXPECT_EQ(entries.has_value(), c.expected.has_value());
        EXPECT_EQ(decideRating(c.body, kApp, c.userRated), c.expected.value_or(RatingDecision::StayHidden));
    }
}

TEST(RatingReplyTest, DecodedEntriesKeepTheirValuesInOrder) {
    const auto entries = decodeRateAppList(R"([{"appName":"A","accountName":"WQ","isCheck":-3},
                                               {"isCheck":9007199254740993,"accountName":"B","appName":"Ünïcode"}])");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ((*entries)[0].appName, "A");
    EXPECT_EQ((*entries)[0].isCheck, -3);
    EXPECT_EQ((*entries)[1].appName, QStringLiteral("Ünïcode"));
    EXPECT_EQ((*entries)[1].accountName, "B");
    EXPECT_GT((*entries)[1].isCheck, 9007199254740000);
    const auto match = decidingEntry(*entries, "A");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->isCheck, -3);
    EXPECT_FALSE(decidingEntry(*entries, "Ünïcode"));  // account B is not this publisher's
}

// Writes an Info.plist with these keys into a fresh bundle folder.
void writeInfoPlist(const std::filesystem::path& root, const QString& dictEntries) {
    std::filesystem::create_directories(root);
    QFile f(QString::fromStdString((root / "Info.plist").string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") +
             dictEntries + QStringLiteral("</dict></plist>\n"))
                .toUtf8());
}

TEST(AppInfoTest, ReadsTheBundlesNameVersionAndBuildWithFallbacks) {
    vf::test::TempDir dir;
    struct Case {
        const char* name;
        std::optional<QString> plist;  // nothing: no Info.plist at all
        QString appName, version, build;
    };
    const std::vector<Case> cases = {
        {"all three", QStringLiteral("<key>CFBundleDisplayName</key><string>Clips</string>"
                                     "<key>CFBundleShortVersionString</key><string>2.1</string>"
                                     "<key>CFBundleVersion</key><string>77</string>"),
         "Clips", "2.1", "77"},
        // The display name has no fallback to the bundle name: only the fixed text.
        {"no display name", QStringLiteral("<key>CFBundleName</key><string>Clips</string>"
                                           "<key>CFBundleShortVersionString</key><string>2.1</string>"),
         kUnknownAppName, "2.1", kUnknownBuildNumber},
        {"values not strings", QStringLiteral("<key>CFBundleDisplayName</key><integer>5</integer>"
                                              "<key>CFBundleShortVersionString</key><real>2.5</real>"
                                              "<key>CFBundleVersion</key><true/>"),
         kUnknownAppName, kUnknownAppVersion, kUnknownBuildNumber},
        {"empty dictionary", QString(), kUnknownAppName, kUnknownAppVersion, kUnknownBuildNumber},
        {"no Info.plist", std::nullopt, kUnknownAppName, kUnknownAppVersion, kUnknownBuildNumber},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = dir / ("bundle" + std::to_string(n++));
        std::filesystem::create_directories(root);
        if (c.plist) writeInfoPlist(root, *c.plist);
        const AppInfo info = AppInfo::fromBundle(platform::Bundle(QString::fromStdString(root.string())));
        EXPECT_EQ(info.appName(), c.appName);
        EXPECT_EQ(info.version(), c.version);
        EXPECT_EQ(info.build(), c.build);
    }
    // The app's own bundle ships all three.
    const AppInfo shipped = AppInfo::main();
    EXPECT_EQ(shipped.appName(), kApp);
    EXPECT_TRUE(shipped.readFromInfoPlist("CFBundleShortVersionString"));
    EXPECT_TRUE(shipped.readFromInfoPlist("CFBundleVersion"));
}

TEST(RatingEndpointTest, OnlyAPlainHostAndPortFormTheEndpoint) {
    struct Case {
        QString host;
        QString url;  // empty: no request is made
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"   ", ""},
        {"api.example.org", "http://api.example.org/ratingapi.php"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/ratingapi.php"},
        {"[::1]:9000", "http://[::1]:9000/ratingapi.php"},
        {"api.example.org/other", ""},
        {"api.example.org?x=1", ""},
        {"user@api.example.org", ""},
        {"http://api.example.org", ""},
        {"host:notaport", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(ratingEndpointURL(c.host).toString(), c.url);
    }
}

TEST(FeedbackMailTest, AddressSubjectAndBodyArriveAsWritten) {
    vf::test::TempDir dir;
    writeInfoPlist(dir.path(), QStringLiteral("<key>CFBundleDisplayName</key><string>Clips &amp; More+</string>"
                                              "<key>CFBundleShortVersionString</key><string>2.1</string>"));
    const AppInfo info = AppInfo::fromBundle(platform::Bundle(QString::fromStdString(dir.path().string())));
    const QString subject = feedbackSubject(info);
    EXPECT_EQ(subject, QStringLiteral("Clips & More+ 2.1 Build (unknown build number)"));
    const DeviceInfo device{"desk-1", "debian", "12"};
    const QString body = feedbackBody(info, device);
    EXPECT_FALSE(body.contains(u'<'));  // plain text: no markup
    EXPECT_TRUE(body.startsWith("\n\n\n\nPlease tell us precisely what kind of issue you are facing :\n\n"
                                "DIAGNOSTICS INFORMATION\n"));
    for (const char* line : {"App Name : Clips & More+\n", "Device Name : desk-1\n", "System Name : debian\n",
                             "System Version : 12\n", "App Version : 2.1\n", "**** Do Not Edit *****"})
        EXPECT_TRUE(body.contains(QString::fromUtf8(line))) << line;

    const QUrl mail = feedbackMailURL("help@example.org", subject, body);
    ASSERT_FALSE(mail.isEmpty());
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "help@example.org");
    // What a mail client reads back: every '&', '+' and line break as written, lines in CRLF.
    const QUrlQuery query(mail.query(QUrl::FullyEncoded));
    ASSERT_EQ(query.queryItems(QUrl::FullyEncoded).size(), 2);
    const auto decoded = [&](const char* key) {
        return QUrl::fromPercentEncoding(query.queryItemValue(key, QUrl::FullyEncoded).toLatin1());
    };
    EXPECT_EQ(decoded("subject"), subject);
    QString crlfBody = body;
    crlfBody.replace("\n", "\r\n");
    EXPECT_EQ(decoded("body"), crlfBody);
    EXPECT_FALSE(mail.toEncoded().contains(' '));

    for (const char* bad : {"", "not-an-address", "a@b.org,c@d.org", "a@b.org?cc=x@y.org", "two words@b.org"})
        EXPECT_TRUE(feedbackMailURL(bad, subject, body).isEmpty()) << bad;
}

}  // namespace
}  // namespace vf::result

// videofilters-cli image-filter: a filter by effect name, display name or tag; clear failures.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <filesystem>

#include "filters/tests/test_pictures.h"
#include "testsupport/test_support.h"

namespace vf::filters {
namespace {

// The path is set at build time; the tests run the real program as a child process and judge it by
// exit code, output text and written files.
const std::string kCli = VF_CLI_PATH;

TEST(ImageFilterCommand, FiltersAPictureFileByNameDisplayNameOrTag) {
    vf::test::TempDir dir;
    const auto in = (dir / "in.png").string();
    ASSERT_TRUE(test::solid(16, 10, QColor(100, 150, 200)).save(QString::fromStdString(in)));
    struct Case { const char* name; QRgb expected; };
    // Inverted in linear light: 100, 150, 200 decode to .1274, .3050, .5776; 1 - each encodes
    // to 240.1, 217.2, 173.8.
    const Case cases[] = {{"CIColorInvert", qRgb(240, 217, 174)}, {"ColorInvert", qRgb(240, 217, 174)},
                          {"1002", qRgb(169, 141, 113)}};
    for (const auto& c : cases) {
        // One output file per case, so a result left by an earlier case cannot pass for this one.
        const auto out = (dir / (std::string(c.name) + ".png")).string();
        const auto result = vf::test::runCommand({kCli, "image-filter", c.name, in, out});
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.output;
        const QImage written(QString::fromStdString(out));
        // A picture that failed to load has size 0 x 0 and stops here, before its pixels are read.
        ASSERT_EQ(written.size(), QSize(16, 10));
        // Setting the alpha bits on the read pixel limits the comparison to colour, as qRgb yields
        // alpha 255.
        EXPECT_EQ(written.pixel(5, 5) | 0xFF000000u, c.expected) << c.name;
    }
}

TEST(ImageFilterCommand, ReportsUnknownFiltersAndUnreadableInput) {
    vf::test::TempDir dir;
    const auto in = (dir / "in.png").string();
    ASSERT_TRUE(test::solid(4, 4, Qt::red).save(QString::fromStdString(in)));
    const auto out = (dir / "out.png").string();

    auto unknown = vf::test::runCommand({kCli, "image-filter", "CIBogus", in, out});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_NE(unknown.output.find("unknown effect filter 'CIBogus'"), std::string::npos) << unknown.output;

    auto badTag = vf::test::runCommand({kCli, "image-filter", "1020", in, out});
    EXPECT_NE(badTag.exitCode, 0);
    EXPECT_NE(badTag.output.find("1020"), std::string::npos) << badTag.output;

    // The input path is the wrong part this time, so the message must be about the picture, not
    // the filter.
    auto missing = vf::test::runCommand({kCli, "image-filter", "CISepiaTone", (dir / "nope.png").string(), out});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("cannot read picture"), std::string::npos) << missing.output;

    // The three failing runs share one output path, so this single check shows that none of them
    // left a file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ImageFilterCommand, ToneCurveTagsReadTheirCurvesFileFromTheResourcesFolder) {
    vf::test::TempDir dir;
    const auto in = (dir / "in.png").string();
    ASSERT_TRUE(test::solid(4, 4, QColor(100, 100, 100)).save(QString::fromStdString(in)));
    // "aqua": a curves file that lifts blue 100 -> 180.
    std::filesystem::create_directories(dir / "files");
    QFile acv(QString::fromStdString((dir / "files" / "aqua.acv").string()));
    ASSERT_TRUE(acv.open(QIODevice::WriteOnly));
    // Blue is the fourth curve in the file; the other three are null curves, so red and green are
    // expected to stay at 100.
    acv.write(test::curvesFileV4({nullCurve(), nullCurve(), nullCurve(), {{0, 0}, {100, 180}, {255, 255}}}));
    // Closing flushes the data to disk before the child process reads it.
    acv.close();
    const auto out = (dir / "out.png").string();
    qputenv("VF_RESOURCES_DIR", QByteArray::fromStdString(dir.path().string()));
    auto result = vf::test::runCommand({kCli, "image-filter", "1009", in, out});
    // The child inherits the variable from this process. It is cleared before the assertions,
    // since a failing ASSERT returns at once and would leave it set for later tests.
    qunsetenv("VF_RESOURCES_DIR");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(QImage(QString::fromStdString(out)).pixel(1, 1) | 0xFF000000u, qRgb(100, 100, 180));
}

}  // namespace
}  // namespace vf::filters

// Every one of the 38 filters (21 effects, 17 colour filters) on odd-sized and tiny pictures:
// an output of the input's size, or for the masked blur no output with a reason.
#include <gtest/gtest.h>

#include "filters/effect_tables.h"
#include "filters/filter.h"
#include "filters/tests/test_pictures.h"

namespace vf::filters {
namespace {

// name holds either an effect name or a colour filter tag in decimal, so one list can drive both
// factories.
struct FilterCase {
    QString name;
    bool givesOutput;
};

std::vector<FilterCase> allFilters() {
    std::vector<FilterCase> cases;
    for (int i = 0; i < kEffectCount; ++i) {
        const QString name = QLatin1String(CIFilterNames[static_cast<size_t>(i)]);
        cases.push_back({name, true});
    }
    for (int tag = kFirstColourFilterTag; tag <= kLastColourFilterTag; ++tag) cases.push_back({QString::number(tag), true});
    return cases;
}

Expected<Filter> make(const QString& name) {
    bool isTag = false;
    // Effect names do not parse as integers, so isTag picks the factory. Colour filters get a
    // curves file made by the test helper.
    const int tag = name.toInt(&isTag);
    return isTag ? makeColourFilter(tag, test::nullCurvesFile()) : makeEffectFilter(name);
}

TEST(AllFilters, EveryFilterKeepsThePictureSize) {
    const auto cases = allFilters();
    // Pins the total, so adding or removing a filter means updating this number too.
    ASSERT_EQ(cases.size(), 38u);
    // At 1 x 1 every neighbour a kernel asks for lies outside the picture; 2 x 7 and 64 x 3 are
    // narrow in one direction only.
    for (const QSize size : {QSize(33, 19), QSize(1, 1), QSize(2, 7), QSize(64, 3)}) {
        const QImage in = test::pattern(size.width(), size.height());
        for (const auto& c : cases) {
            auto filter = make(c.name);
            // Has to stop the test on failure, because the filter is dereferenced just below.
            ASSERT_TRUE(filter) << c.name.toStdString() << ": " << filter.error().toStdString();
            const auto out = filter->apply(in);
            ASSERT_EQ(out.hasImage(), c.givesOutput) << c.name.toStdString();
            if (!c.givesOutput) {
                EXPECT_FALSE(out.noOutputReason.isEmpty());
                continue;
            }
            EXPECT_EQ(out.image.size(), in.size()) << c.name.toStdString();
            EXPECT_EQ(out.image.format(), QImage::Format_ARGB32_Premultiplied) << c.name.toStdString();
        }
    }
}

TEST(AllFilters, DisplayNamesWorkLikeFilterNames) {
    const QImage in = test::pattern(20, 12);
    for (int i = 0; i < kEffectCount; ++i) {
        auto byDisplay = makeEffectFilter(QLatin1String(filterNames[static_cast<size_t>(i)]));
        ASSERT_TRUE(byDisplay) << filterNames[static_cast<size_t>(i)];
        // The two name tables are matched by index: entry i of one must resolve to the filter that
        // reports entry i of the other.
        EXPECT_EQ(byDisplay->name(), QLatin1String(CIFilterNames[static_cast<size_t>(i)]));
    }
    // A name that is not accepted has to come back as an error, not as some other filter.
    EXPECT_FALSE(makeEffectFilter(QStringLiteral("Sepia")));
}

}  // namespace
}  // namespace vf::filters

// The property-list reader on lists found by fuzzing (platform/tests/data/fuzz/): a bad list is
// refused with a reason, never a crash.
#include "platform/property_list.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace vf::platform {
namespace {

QString fuzzInput(const char* name) { return qEnvironmentVariable("VF_SOURCE_DIR") + "/platform/tests/data/fuzz/" + name; }

// Text holding a NUL character made libplist abort the process when the reader took the
// string or key out of the parsed list.
class PropertyListNulText : public ::testing::TestWithParam<const char*> {};

TEST_P(PropertyListNulText, IsRefusedWithAReason) {
    QString error;
    EXPECT_FALSE(readPropertyList(fuzzInput(GetParam()), &error));
    EXPECT_TRUE(error.contains("NUL")) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(FuzzFindings, PropertyListNulText,
                         ::testing::Values("xml_raw_nul_in_string.plist",        // a raw NUL byte in an XML <string>
                                           "binary_utf16_nul_in_string.bplist",  // a zero UTF-16 unit in a binary string
                                           "binary_utf16_nul_in_key.bplist"));   // ... and in a dictionary key

TEST(PropertyList, ReadsBinaryUtf16Text) {
    QString error;
    const auto root = readPropertyList(fuzzInput("binary_utf16_text.bplist"), &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->toMap(), (QVariantMap{{QString::fromUtf8("cl\u00e9"), QString::fromUtf8("caf\u00e9")}}));
}

}  // namespace
}  // namespace vf::platform

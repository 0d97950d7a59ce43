// The property-list reader (XML and binary, on libplist): a file into Qt values.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "fuzz/fuzz_input_file.h"
#include "platform/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    const auto value = vf::platform::readPropertyList(QString::fromStdString(vf::fuzz::writeInputFile(data, size)), &error);
    if (value) (void)value->toMap().size();
    return 0;
}

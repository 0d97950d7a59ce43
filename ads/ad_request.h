#pragma once
// What a screen asks the ads component for, and what it hears back when there is no ad.
#include <QString>

namespace vf::ads {

// An ad request: the default one, with no targeting and no extras.
struct Request {
    static Request request() { return {}; }
};

struct AdError {
    enum class Code {
        NoFill,          // no ad behind the unit identifier
        WrongFormat,     // the unit serves another kind of ad
        InventoryUnreadable,  // the house ads could not be read from the bundle
        NotPresentable,  // the screen to present from cannot show it now
    };
    Code code = Code::NoFill;
    QString localizedDescription;
};

}  // namespace vf::ads

#pragma once
// The photo library's log category ("vf.photos").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPhotos)

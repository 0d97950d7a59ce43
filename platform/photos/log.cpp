/*
 * Defines, once for the program, the category that log.h declares.
 */
#include "platform/photos/log.h"

Q_LOGGING_CATEGORY(lcPhotos, "vf.photos")

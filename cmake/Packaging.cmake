# `cpack` in a build folder makes a Debian package of what `cmake --install` installs.
# The shared libraries' packages are found by dpkg-shlibdeps from the programs themselves; the
# rest are what the programs load or run by name: a fallback font and the desktop's open and
# mail helpers. (The multimedia back end is a plugin of libqt6multimedia6, which the programs
# link to, so dpkg-shlibdeps finds it.)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME videofilters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Video Filters team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trim, reframe and decorate your movies")
set(CPACK_PACKAGE_DESCRIPTION
    "A movie editor in a phone-sized window: trim, reframe, stickers, captions, effects, colour\n"
    "filters and music, with videofilters-cli for the same renders from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Video Filters team <team@videofilters.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, xdg-utils")
include(CPack)

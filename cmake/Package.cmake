# The Debian package, built with CPack from the install rules: `cpack -G DEB` in the build folder
# writes tavrel_<version>_<arch>.deb there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VENDOR "The Tavrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop front end for SQL*Plus scripts with parameters")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavrel builds a dialog from a SQL*Plus script's own annotation comments: one\n"
    "labelled box per positional parameter (&1, &2, ...), defaults filled in,\n"
    "remarks shown. On OK it starts SQL*Plus with the logon, the script and the\n"
    "values, and then shows the script's spool file. The dialog can store its\n"
    "boxes back into the script as parameter names or defaults.\n"
    "\n"
    "SQL*Plus itself is not part of this package: Tavrel finds it through\n"
    "ORACLE_HOME, an Instant Client folder, or PATH.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${TAVREL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVREL_HOMEPAGE}")
# The libraries the programs link, from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugin (xcb, wayland) at run time: no library dependency names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The desktop database and the icon cache are refreshed by the file triggers of
# desktop-file-utils and gtk-update-icon-cache on the paths installed: no maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

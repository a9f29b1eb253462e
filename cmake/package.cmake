# The Debian package, made by CPack from the install rules (scripts/package).
# Its library dependencies come from the binaries through dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tramelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tramelle developers <dev@tramelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see what threshold-matrix dithering does to a photograph")
set(CPACK_PACKAGE_DESCRIPTION
    "Tramelle renders a built-in colour photograph with a chosen number of\n"
    "levels per colour channel by a dozen ordered dithering methods (Bayer\n"
    "matrices, cluster dots, random matrices, white noise, diagonal ramps, a\n"
    "supercell screen and a smoothed random field) and shows the matrices\n"
    "behind them as text.\n"
    "\n"
    "The package holds the desktop program tramelle and the command-line tool\n"
    "tramelle-cli, which runs the same steps on picture files without a window.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded by Qt at run time, so dpkg-shlibdeps cannot see it in the binary:
# without a platform plugin the window cannot open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# The window's labels are Japanese; without a CJK font they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
include(CPack)

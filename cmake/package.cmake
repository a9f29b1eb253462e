# The Debian packages, made by CPack from the install rules (scripts/package):
# tramelle from everything outside a component, and with the Python module
# built, python3-tramelle from the component "python". Their library
# dependencies come from the binaries through dpkg-shlibdeps.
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
set(tramelle_depends qt6-qpa-plugins)
# The window's labels are Japanese; without a CJK font they show as boxes.
set(tramelle_recommends fonts-noto-cjk)

if(NOT TRAMELLE_PYTHON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${tramelle_depends})
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ${tramelle_recommends})
else()
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified python)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME tramelle)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS ${tramelle_depends})
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS ${tramelle_recommends})
  # Each package's description starts with its own synopsis, so there is no
  # common one to put before both.
  set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
      "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tramelle)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ${TRAMELLE_PYTHON_DEB_DEPENDS})
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "dithering methods of Tramelle for Python and numpy\n"
      "The module tramelle dithers numpy arrays and Pillow images by every\n"
      "method of tramelle-cli (ordered matrices, blue noise, error diffusion\n"
      "and the rest), with the same settings and byte for byte the same\n"
      "results, and reads and writes PNG, JPEG, BMP and PPM files. It releases\n"
      "the GIL while it works, so threads and dask.distributed workers can\n"
      "dither many pictures at once.")
  string(JOIN "" CPACK_DEBIAN_PYTHON_DESCRIPTION ${CPACK_DEBIAN_PYTHON_DESCRIPTION})
endif()
include(CPack)

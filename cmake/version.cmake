# tramelle::version: the header that holds the project version, generated
# into the build tree; link it to read `base/version.h`.
set(tramelle_generated_dir ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/src/base/version.h.in
               ${tramelle_generated_dir}/base/version.h @ONLY)
add_library(tramelle_version INTERFACE)
add_library(tramelle::version ALIAS tramelle_version)
target_include_directories(tramelle_version INTERFACE ${tramelle_generated_dir})

# The day the version above was released, for the manual pages and the
# AppStream metainfo.
set(TRAMELLE_RELEASE_DATE 2026-12-20)

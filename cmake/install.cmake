# What `cmake --install` puts in place, and the Debian package built from it
# (scripts/package). The data files are in data/, the manual pages in
# docs/man/; those that carry the version are filled in at configure time.
include(GNUInstallDirs)

set(TRAMELLE_APP_ID org.tramelle.Tramelle)
# AppStream takes screenshots from the web only; the project has no site yet,
# so the address is a setting until it has one.
set(TRAMELLE_SCREENSHOT_URL "https://tramelle.invalid/screenshot-window.png"
    CACHE STRING "Web address of docs/screenshot-window.png, for the AppStream metainfo")
set(tramelle_data_out ${PROJECT_BINARY_DIR}/data)

find_program(GZIP_EXECUTABLE gzip REQUIRED)

install(TARGETS tramelle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/completion/tramelle-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages, compressed as Debian wants them; man reads them either way.
set(tramelle_man_pages tramelle-cli)
if(TARGET tramelle)
  list(APPEND tramelle_man_pages tramelle)
endif()
set(VERSION ${PROJECT_VERSION})
set(DATE ${TRAMELLE_RELEASE_DATE})
foreach(page IN LISTS tramelle_man_pages)
  set(page_out ${tramelle_data_out}/man/${page}.1)
  configure_file(docs/man/${page}.1 ${page_out} @ONLY)
  add_custom_command(
    OUTPUT ${page_out}.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${page_out} > ${page_out}.gz
    DEPENDS ${page_out}
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND tramelle_man_archives ${page_out}.gz)
endforeach()
add_custom_target(tramelle_man_pages ALL DEPENDS ${tramelle_man_archives})
install(FILES ${tramelle_man_archives} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The changelog is in Debian's form; its first entry is the project version.
set(changelog_out ${tramelle_data_out}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_out}
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_SOURCE_DIR}/data/changelog > ${changelog_out}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog
  COMMENT "Compressing the changelog")
add_custom_target(tramelle_changelog ALL DEPENDS ${changelog_out})
install(FILES data/copyright ${changelog_out} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tramelle)

if(TARGET tramelle)
  install(TARGETS tramelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/${TRAMELLE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(data/${TRAMELLE_APP_ID}.metainfo.xml.in
                 ${tramelle_data_out}/${TRAMELLE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${tramelle_data_out}/${TRAMELLE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon is drawn at build time, the SVG and every hicolor size from the
  # same cells.
  find_package(PNG REQUIRED)
  add_executable(tramelle_draw_icon data/icons/draw_icon.cpp)
  target_link_libraries(tramelle_draw_icon PRIVATE PNG::PNG tramelle_warnings)
  set(icon_dir ${tramelle_data_out}/icons/hicolor)
  set(icon_svg ${icon_dir}/scalable/apps/${TRAMELLE_APP_ID}.svg)
  set(icon_outputs ${icon_svg})
  set(icon_arguments ${icon_svg})
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(png ${icon_dir}/${size}x${size}/apps/${TRAMELLE_APP_ID}.png)
    list(APPEND icon_outputs ${png})
    list(APPEND icon_arguments ${png} ${size})
    list(APPEND icon_folders ${icon_dir}/${size}x${size}/apps)
  endforeach()
  add_custom_command(
    OUTPUT ${icon_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}/scalable/apps ${icon_folders}
    COMMAND tramelle_draw_icon ${icon_arguments}
    DEPENDS tramelle_draw_icon
    COMMENT "Drawing the icon")
  add_custom_target(tramelle_icons ALL DEPENDS ${icon_outputs})
  install(DIRECTORY ${icon_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)

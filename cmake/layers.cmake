# Layers that depend one way. tramelle_layer(NAME ... DEPENDS lower...) makes
# the library tramelle_NAME whose headers are reachable as "NAME/..." only
# through an include folder of its own, which holds nothing but a link to
# src/NAME. A target therefore sees the headers of its own layer and of the
# layers it names (and theirs), and an include of a higher layer fails to
# compile.
function(tramelle_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SOURCES;DEPENDS;LIBRARIES")
  set(include_dir ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${include_dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${include_dir}/${name} SYMBOLIC)
  add_library(tramelle_${name} STATIC ${layer_SOURCES})
  add_library(tramelle::${name} ALIAS tramelle_${name})
  target_include_directories(tramelle_${name} PUBLIC ${include_dir})
  foreach(lower IN LISTS layer_DEPENDS)
    target_link_libraries(tramelle_${name} PUBLIC tramelle_${lower})
  endforeach()
  target_link_libraries(tramelle_${name} PRIVATE tramelle_warnings ${layer_LIBRARIES})
endfunction()

# zarvik_plugin(<name> FOLDER <libexec subfolder> ENTRY <symbol> SOURCES <files>...
#               [LINKS <targets>...] [OUTPUT_DIRECTORY <dir>])
# A run-time plug-in: a module named <name>.so that exports only the entry symbol (a version
# script hides everything else, standard-library template code included). It is built into the
# output folder (default: the current binary folder, so that no scan of the build tree finds it
# by accident) and installed into libexec/<folder>, from where it reaches the libraries in
# the libdir through its run path.
function(zarvik_plugin name)
  cmake_parse_arguments(ZP "" "FOLDER;ENTRY;OUTPUT_DIRECTORY" "SOURCES;LINKS" ${ARGN})
  if(NOT ZP_FOLDER OR NOT ZP_ENTRY OR NOT ZP_SOURCES)
    message(FATAL_ERROR "zarvik_plugin(${name}): FOLDER, ENTRY and SOURCES are required")
  endif()
  if(NOT ZP_OUTPUT_DIRECTORY)
    set(ZP_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(_map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(WRITE ${_map} "{\n  global: ${ZP_ENTRY};\n  local: *;\n};\n")
  add_library(${name} MODULE ${ZP_SOURCES})
  file(RELATIVE_PATH _to_lib "/p/${CMAKE_INSTALL_LIBEXECDIR}/${ZP_FOLDER}" "/p/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ZP_OUTPUT_DIRECTORY} INSTALL_RPATH "$ORIGIN/${_to_lib}")
  target_link_libraries(${name} PRIVATE ${ZP_LINKS})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${_map}" "LINKER:--no-undefined")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_map})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${ZP_FOLDER})
endfunction()

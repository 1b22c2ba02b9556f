# Plug-ins: modules that a library loads at run time from a folder of the installation tree
# (display back-ends from libexec/dm, conversion plug-ins from libexec/gcv, command plug-ins from
# libexec/ged). Each is built into a staging tree laid out like the installation, and installed
# into the same folder of the installation.
# The staging tree is the build folder itself: programs under build/<folder>/ find it as their
# installation root, and tests point ZARVIK_ROOT at it.
#
#   zarvik_dm_plugin(<name> SOURCES <files>... [LINKS <targets>...])
#   zarvik_plugin(<name> FOLDER <libexec subfolder> SOURCES <files>... [LINKS <targets>...]
#                 [ENTRY <symbol>] [OUTPUT_DIRECTORY <dir>])
#     With ENTRY the module exports only that symbol (a version script hides everything else,
#     standard-library template code included). OUTPUT_DIRECTORY builds it elsewhere than the
#     staging tree, where no scan finds it by accident (its tests copy it into a tree of their
#     own). The run path reaches the libraries in the libdir from libexec/<folder>.
#   zarvik_plugin_tests(<name> SOURCES <files>... [LINKS <targets>...] [DEPENDS <plug-ins>...]
#                       [LABEL <label>])
include(GNUInstallDirs)

set(ZARVIK_STAGE_DIR ${CMAKE_BINARY_DIR})

function(zarvik_plugin name)
  cmake_parse_arguments(ZP "" "FOLDER;ENTRY;OUTPUT_DIRECTORY" "SOURCES;LINKS" ${ARGN})
  if(NOT ZP_FOLDER OR NOT ZP_SOURCES)
    message(FATAL_ERROR "zarvik_plugin(${name}): FOLDER and SOURCES are required")
  endif()
  if(NOT ZP_OUTPUT_DIRECTORY)
    set(ZP_OUTPUT_DIRECTORY ${ZARVIK_STAGE_DIR}/${CMAKE_INSTALL_LIBEXECDIR}/${ZP_FOLDER})
  endif()
  add_library(${name} MODULE ${ZP_SOURCES})
  file(RELATIVE_PATH _to_lib "/p/${CMAKE_INSTALL_LIBEXECDIR}/${ZP_FOLDER}" "/p/${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ZP_OUTPUT_DIRECTORY} INSTALL_RPATH "$ORIGIN/${_to_lib}")
  target_link_libraries(${name} PRIVATE ${ZP_LINKS})
  if(ZP_ENTRY)
    set(_map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    # Written only when its text changes: the module links again whenever the script is newer.
    file(CONFIGURE OUTPUT ${_map} CONTENT "{\n  global: ${ZP_ENTRY};\n  local: *;\n};\n")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${_map}" "LINKER:--no-undefined")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_map})
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${ZP_FOLDER})
  set_property(GLOBAL APPEND PROPERTY ZARVIK_PLUGINS ${name})
endfunction()

function(zarvik_dm_plugin name)
  zarvik_plugin(${name} FOLDER dm ${ARGN})
endfunction()

# Copies a data file into the staging tree and installs it at the same place.
function(zarvik_stage_data source destination)
  get_filename_component(_dir ${destination} DIRECTORY)
  get_filename_component(_name ${destination} NAME)
  if(EXISTS ${source})
    file(MAKE_DIRECTORY ${ZARVIK_STAGE_DIR}/${_dir})
    configure_file(${source} ${ZARVIK_STAGE_DIR}/${destination} COPYONLY)
    install(FILES ${source} DESTINATION ${_dir} RENAME ${_name})
  else()
    message(STATUS "${source} not found: ${destination} is not staged")
  endif()
endfunction()

# A GoogleTest program whose tests run with ZARVIK_ROOT at the staging tree, so that the
# plug-ins are found by the scan that runs when the libraries load.
function(zarvik_plugin_tests name)
  cmake_parse_arguments(ZT "" "LABEL" "SOURCES;LINKS;DEPENDS;ENVIRONMENT" ${ARGN})
  if(NOT ZARVIK_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ZT_SOURCES} ${ZARVIK_DEATH_TEST_HELPER} ${ZARVIK_TEST_SETUP})
  target_link_libraries(${name} PRIVATE ${ZT_LINKS} GTest::gtest GTest::gtest_main GTest::gmock
    Threads::Threads)
  zarvik_test_program(${name})
  if(ZT_DEPENDS)
    add_dependencies(${name} ${ZT_DEPENDS})
  endif()
  target_compile_definitions(${name} PRIVATE ZARVIK_STAGE_DIR="${ZARVIK_STAGE_DIR}")
  if(NOT ZT_LABEL)
    set(ZT_LABEL ${name})
  endif()
  # Discovery and every test start the program through `cmake -E env`, with the staging tree
  # as the installation root and the extra ENVIRONMENT entries.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env ZARVIK_ROOT=${ZARVIK_STAGE_DIR} ${ZT_ENVIRONMENT})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ZT_LABEL}
    ENVIRONMENT "${ZARVIK_TEST_ENVIRONMENT}")
endfunction()

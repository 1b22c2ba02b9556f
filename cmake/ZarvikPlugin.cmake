# Plug-ins: modules that a library loads at run time from a folder of the installation tree
# (display back-ends from libexec/dm, later the command plug-ins). Each is built into a staging
# tree laid out like the installation, and installed into the same folder of the installation.
# The staging tree is the build folder itself: programs under build/<folder>/ find it as their
# installation root, and tests point ZARVIK_ROOT at it.
#
#   zarvik_dm_plugin(<name> SOURCES <files>... [LINKS <targets>...])
#   zarvik_plugin(<name> FOLDER <libexec subfolder> SOURCES <files>... [LINKS <targets>...])
#   zarvik_plugin_tests(<name> SOURCES <files>... [LINKS <targets>...] [DEPENDS <plug-ins>...]
#                       [LABEL <label>])
include(GNUInstallDirs)

set(ZARVIK_STAGE_DIR ${CMAKE_BINARY_DIR})

function(zarvik_plugin name)
  cmake_parse_arguments(ZP "" "FOLDER" "SOURCES;LINKS" ${ARGN})
  add_library(${name} MODULE ${ZP_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ZARVIK_STAGE_DIR}/${CMAKE_INSTALL_LIBEXECDIR}/${ZP_FOLDER}
    INSTALL_RPATH "$ORIGIN/../../${CMAKE_INSTALL_LIBDIR}")
  target_link_libraries(${name} PRIVATE ${ZP_LINKS})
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

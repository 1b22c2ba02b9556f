# zarvik_library(<name> PREFIX <ZU> [LINKS <targets>...] [PRIVATE_LINKS <libs>...])
# One shared library per folder: sources are the folder's *.cpp (and subfolders named in
# SUBDIRS), public headers under include/, tests under tests/ as one GoogleTest binary.
# Each library is installed with its headers and joins the installed package: the CMake
# target Zarvik::<name> and the pkg-config module zarvik-<name> (written by
# zarvik_install_package() once every library is declared).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every test program runs with the leak checker of the sanitizer build on; memory that a library
# keeps on purpose for the life of the process is named, with the reason, in the suppression file.
# The helper keeps the checker quiet in the child of a death test alone.
set(ZARVIK_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp)
cmake_path(NORMAL_PATH ZARVIK_LSAN_SUPPRESSIONS)
set(ZARVIK_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${ZARVIK_LSAN_SUPPRESSIONS}:print_suppressions=0")
set(ZARVIK_DEATH_TEST_HELPER ${CMAKE_CURRENT_LIST_DIR}/../tests/support/death_test_leaks.cpp)
cmake_path(NORMAL_PATH ZARVIK_DEATH_TEST_HELPER)
# The environment every test program starts from (the preparation cache switched off).
set(ZARVIK_TEST_SETUP ${CMAKE_CURRENT_LIST_DIR}/../tests/support/test_environment.cpp)
cmake_path(NORMAL_PATH ZARVIK_TEST_SETUP)
# Test programs compile in batches of sources (unity builds) over a precompiled GoogleTest: a
# test binary parses GoogleTest a few times instead of once per source, and instantiates its
# templates once per batch. (The libraries' own headers stay out of the precompiled header: a
# test may define a helper under a name that a header it does not include declares.) A source
# that cannot share a batch (two files defining the same helper name) is kept apart with the
# source property SKIP_UNITY_BUILD_INCLUSION. ccache caches the sources that use a precompiled
# header only with this sloppiness, set on the test programs alone (the libraries' build stamps
# keep their time macros).
set(ZARVIK_TEST_BATCH_SIZE 8)
function(zarvik_test_program target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${ZARVIK_TEST_BATCH_SIZE})
  # Building the header costs about as much as parsing it a few times: worth it from five sources.
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.(cpp|cc)$")
  list(LENGTH _sources _count)
  if(_count GREATER_EQUAL 5)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  # Test code is compiled for debugging rather than speed: the code under test keeps the build
  # type's optimisation in its libraries, and -Og halves the time the compiler spends on the
  # tests' own (mostly GoogleTest-generated) code.
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>
    # A batch includes its sources, so GCC judges their anonymous-namespace fixtures as it would
    # in a header.
    -Wno-subobject-linkage)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
endfunction()

# zarvik_tests_apart(<sources>...): test sources of this folder kept out of the batches.
function(zarvik_tests_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(zarvik_library name)
  cmake_parse_arguments(ZL "" "PREFIX" "LINKS;PRIVATE_LINKS;SUBDIRS;TEST_LINKS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub ${ZL_SUBDIRS})
    file(GLOB_RECURSE _sub CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
    list(APPEND _srcs ${_sub})
  endforeach()
  if(NOT _srcs)
    message(STATUS "${name}: no sources yet, skipped")
    return()
  endif()
  add_library(${name} SHARED ${_srcs})
  # The libraries sit side by side in the installed libdir: each finds its siblings through
  # its own folder, so the installed tree can be moved as a whole.
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name} INSTALL_RPATH "$ORIGIN")
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${ZL_PREFIX}_BUILDING=1)
  target_link_libraries(${name} PUBLIC ${ZL_LINKS} PRIVATE ${ZL_PRIVATE_LINKS})
  install(TARGETS ${name} EXPORT ZarvikTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY ZARVIK_PACKAGE_LIBRARIES ${name})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  if(ZARVIK_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    # Tests may be grouped in subfolders mirroring the library's areas; all go in one binary.
    file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    list(FILTER _tests EXCLUDE REGEX "/tests/(data|plugin)/")
    if(_tests)
      add_executable(${name}_tests ${_tests} ${ZARVIK_DEATH_TEST_HELPER} ${ZARVIK_TEST_SETUP})
      target_link_libraries(${name}_tests PRIVATE ${name} ${ZL_TEST_LINKS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_compile_definitions(${name}_tests PRIVATE
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      zarvik_test_program(${name}_tests)
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${name} ENVIRONMENT "${ZARVIK_TEST_ENVIRONMENT}")
    endif()
  endif()
endfunction()

# Short descriptions for the pkg-config modules; a library missing here gets a generic one.
set(ZARVIK_DESCRIPTION_libzu "Zarvik utility library")
set(ZARVIK_DESCRIPTION_libzn "Zarvik numerics library")
set(ZARVIK_DESCRIPTION_libspectral "Zarvik fast Fourier transform library")
set(ZARVIK_DESCRIPTION_libnetpkt "Zarvik network package library")
set(ZARVIK_DESCRIPTION_libimgconv "Zarvik image library")
set(ZARVIK_DESCRIPTION_libzg "Zarvik geometry algorithms library")
set(ZARVIK_DESCRIPTION_libzv "Zarvik view library")
set(ZARVIK_DESCRIPTION_libtopomesh "Zarvik non-manifold geometry library")
set(ZARVIK_DESCRIPTION_libbrepkit "Zarvik NURBS curve, surface and B-rep toolkit")
set(ZARVIK_DESCRIPTION_libnurbsolid "Zarvik B-rep trees, surface services and intersections library")
set(ZARVIK_DESCRIPTION_libtracer "Zarvik ray-tracing library")
set(ZARVIK_DESCRIPTION_libdbwrite "Zarvik database writing library")
set(ZARVIK_DESCRIPTION_libshade "Zarvik optical shader library")
set(ZARVIK_DESCRIPTION_libmeasure "Zarvik analysis library")
set(ZARVIK_DESCRIPTION_libobjread "Zarvik Wavefront OBJ parser library")
set(ZARVIK_DESCRIPTION_libconv "Zarvik geometry conversion library")
set(ZARVIK_DESCRIPTION_libscenery "Zarvik triangle-engine renderer library")
set(ZARVIK_DESCRIPTION_libdisplay "Zarvik display manager and framebuffer library")
set(ZARVIK_DESCRIPTION_libgeocmd "Zarvik command library")

# Path written into a pkg-config file for an install folder: relative to the module's own
# folder where possible, so that a moved tree still finds itself.
function(_zarvik_pc_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# zarvik_install_package(): call once after every library is declared. Installs the export set
# as ZarvikTargets.cmake with ZarvikConfig.cmake and ZarvikConfigVersion.cmake under
# <libdir>/cmake/Zarvik/, and one zarvik-<name>.pc per library under <libdir>/pkgconfig/.
# Only the public link interface of each library reaches these files: private dependencies
# are resolved inside the shared libraries and consumers never see them.
function(zarvik_install_package)
  get_property(_libs GLOBAL PROPERTY ZARVIK_PACKAGE_LIBRARIES)
  if(NOT _libs)
    return()
  endif()
  set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Zarvik)
  set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(_out ${CMAKE_BINARY_DIR}/package)

  # The prefix as seen from the pkg-config folder.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ZARVIK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH _up "/zarvik-prefix/${_pc_dir}" "/zarvik-prefix")
    string(REGEX REPLACE "/$" "" _up "${_up}")
    set(ZARVIK_PC_PREFIX "\${pcfiledir}/${_up}")
  endif()
  _zarvik_pc_dir(ZARVIK_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
  _zarvik_pc_dir(ZARVIK_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")

  set(_packages "")
  foreach(lib IN LISTS _libs)
    set(_requires "")
    set(_cflags "")
    set(_extra_libs "")
    get_target_property(_iface ${lib} INTERFACE_LINK_LIBRARIES)
    if(NOT _iface)
      set(_iface "")
    endif()
    foreach(dep IN LISTS _iface)
      if(dep IN_LIST _libs)
        list(APPEND _requires zarvik-${dep})
      elseif(dep STREQUAL "Threads::Threads")
        list(APPEND _packages Threads)
        list(APPEND _cflags -pthread)
        list(APPEND _extra_libs -pthread)
      elseif(dep MATCHES "^([A-Za-z0-9_]+)::")
        # An imported target of another package in a public interface: the consumer must
        # find that package too.
        list(APPEND _packages ${CMAKE_MATCH_1})
        message(WARNING "${lib}: public dependency ${dep} has no pkg-config equivalent; "
                        "zarvik-${lib}.pc will lack it")
      elseif(dep MATCHES "^\\$<")
        message(WARNING "${lib}: public dependency ${dep} is not written to zarvik-${lib}.pc")
      elseif(IS_ABSOLUTE "${dep}")
        list(APPEND _extra_libs "${dep}")
      elseif(dep MATCHES "^-")
        list(APPEND _extra_libs "${dep}")
      else()
        list(APPEND _extra_libs -l${dep})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _requires)
    list(REMOVE_DUPLICATES _cflags)
    list(REMOVE_DUPLICATES _extra_libs)

    set(ZARVIK_PC_NAME zarvik-${lib})
    if(DEFINED ZARVIK_DESCRIPTION_${lib})
      set(ZARVIK_PC_DESCRIPTION "${ZARVIK_DESCRIPTION_${lib}}")
    else()
      set(ZARVIK_PC_DESCRIPTION "Zarvik ${lib} library")
    endif()
    list(JOIN _requires " " ZARVIK_PC_REQUIRES)
    # Extra flags follow the library's own ones, each led by a space.
    list(TRANSFORM _cflags PREPEND " ")
    list(TRANSFORM _extra_libs PREPEND " ")
    string(REPLACE ";" "" ZARVIK_PC_CFLAGS "${_cflags}")
    string(REPLACE ";" "" ZARVIK_PC_EXTRA_LIBS "${_extra_libs}")
    get_target_property(_file ${lib} OUTPUT_NAME)
    if(_file MATCHES "^lib(.+)$")
      set(ZARVIK_PC_LINK "-l${CMAKE_MATCH_1}")
    else()
      set(ZARVIK_PC_LINK "-l:${_file}${CMAKE_SHARED_LIBRARY_SUFFIX}")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/zarvik.pc.in ${_out}/zarvik-${lib}.pc @ONLY)
    install(FILES ${_out}/zarvik-${lib}.pc DESTINATION ${_pc_dir})
  endforeach()

  list(REMOVE_DUPLICATES _packages)
  set(ZARVIK_FIND_DEPENDENCIES "")
  foreach(pkg IN LISTS _packages)
    string(APPEND ZARVIK_FIND_DEPENDENCIES "find_dependency(${pkg})\n")
  endforeach()
  set(ZARVIK_PACKAGE_LIBRARIES ${_libs})

  install(EXPORT ZarvikTargets NAMESPACE Zarvik:: FILE ZarvikTargets.cmake DESTINATION ${_cmake_dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZarvikConfig.cmake.in
    ${_out}/ZarvikConfig.cmake INSTALL_DESTINATION ${_cmake_dir})
  write_basic_package_version_file(${_out}/ZarvikConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${_out}/ZarvikConfig.cmake ${_out}/ZarvikConfigVersion.cmake DESTINATION ${_cmake_dir})
endfunction()

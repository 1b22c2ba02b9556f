# zarvik_library(<name> PREFIX <ZU> [LINKS <targets>...] [PRIVATE_LINKS <libs>...])
# One shared library per folder: sources are the folder's *.cpp (and subfolders named in
# SUBDIRS), public headers under include/, tests under tests/ as one GoogleTest binary.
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
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE ${ZL_PREFIX}_BUILDING=1)
  target_link_libraries(${name} PUBLIC ${ZL_LINKS} PRIVATE ${ZL_PRIVATE_LINKS})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  if(ZARVIK_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    # Tests may be grouped in subfolders mirroring the library's areas; all go in one binary.
    file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    list(FILTER _tests EXCLUDE REGEX "/tests/(data|plugin)/")
    if(_tests)
      add_executable(${name}_tests ${_tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${ZL_TEST_LINKS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_compile_definitions(${name}_tests PRIVATE
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${name} ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
  endif()
endfunction()

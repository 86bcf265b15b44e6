# qx_component(NAME <target> [DEPS <libs...>] [EXCLUDE <regex>])
#
# Builds every *.cpp of the calling folder, except tests (*_test.cpp) and
# program entries (*_program.cpp), into the static library <target>, and
# every *_test.cpp into one GoogleTest executable <target>_tests that is
# registered with CTest. Adding a source or test file needs no edit here.
function(qx_component name)
  cmake_parse_arguments(QC "" "EXCLUDE" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|program)\\.cpp$")
  if(QC_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${QC_EXCLUDE}")
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(srcs)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${QC_DEPS})
  else()
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${QC_DEPS})
  endif()
  if(QX_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${QC_TEST_DEPS} GTest::gtest_main GTest::gmock)
      gtest_discover_tests(${name}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 30)
    endif()
  endif()
endfunction()

# qx_program(<installed name> SOURCES <source...> DEPS <libs...>): a program
# of the system, built into bin/ like a tool (below) and installed.
function(qx_program name)
  qx_tool(${name} ${ARGN})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Adds a folder when it has a CMakeLists.txt (parts of the tree arrive one by one).
macro(qx_add_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# qx_tool(<name> SOURCES ... DEPS ...): a helper program for tests and
# benchmarks (emulators, generators); built into bin/ but not installed.
function(qx_tool name)
  cmake_parse_arguments(QT "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  set_property(GLOBAL APPEND PROPERTY QX_PROGRAMS ${name})
endfunction()

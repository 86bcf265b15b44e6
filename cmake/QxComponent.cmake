# qx_component(<target> [DEPS <libs...>] [TEST_DEPS <libs...>] [TEST_TOOLS <programs...>])
#
# Builds one folder of the tree; the files' names say where they go:
#
#   *.cpp                      the static library <target>: production code
#   *_fake.cpp, *_testing.cpp  the companion library <target>_testing: fakes of
#                              seams and other test helpers. It links <target>
#                              and the <dep>_testing of every component in DEPS,
#                              so a test has the fakes of everything below it.
#                              No program and no production library links it
#                              (the test TestSupport.OutOfProductionBuilds
#                              checks the built files).
#   *_test.cpp                 one GoogleTest executable <target>_tests,
#                              registered with CTest; it links <target>_testing,
#                              TEST_DEPS (for example another component's
#                              <name>_testing) and the shared end-to-end support
#                              qx_testsupport (tests/support/)
#   *_program.cpp              program entries, for qx_program and qx_tool
#
# TEST_TOOLS names programs of the build that the tests start as processes;
# they are built before the tests. Adding a source, fake, helper or test file
# needs no edit here or in the folder's CMakeLists.txt.
function(qx_component name)
  cmake_parse_arguments(QC "" "" "DEPS;TEST_DEPS;TEST_TOOLS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(support_srcs ${srcs})
  list(FILTER srcs EXCLUDE REGEX "_(test|program|fake|testing)\\.cpp$")
  list(FILTER support_srcs INCLUDE REGEX "_(fake|testing)\\.cpp$")

  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${QC_DEPS})
    set_property(GLOBAL APPEND PROPERTY QX_LIBRARIES ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${QC_DEPS})
  endif()

  # Every component has its companion, so that another one's tests can ask
  # for it whether or not it holds files yet.
  set(support_deps ${name})
  foreach(dep ${QC_DEPS})
    list(APPEND support_deps $<TARGET_NAME_IF_EXISTS:${dep}_testing>)
  endforeach()
  if(support_srcs)
    add_library(${name}_testing STATIC ${support_srcs})
    target_link_libraries(${name}_testing PUBLIC ${support_deps})
    set_property(GLOBAL APPEND PROPERTY QX_TESTING_LIBRARIES ${name}_testing)
    if(NOT QX_BUILD_TESTS)
      # Built only for what links it (the fuzz targets).
      set_target_properties(${name}_testing PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  else()
    add_library(${name}_testing INTERFACE)
    target_link_libraries(${name}_testing INTERFACE ${support_deps})
  endif()

  if(QX_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name}_testing ${QC_TEST_DEPS} qx_testsupport
                                                  GTest::gtest_main GTest::gmock)
      if(QC_TEST_TOOLS)
        add_dependencies(${name}_tests ${QC_TEST_TOOLS})
      endif()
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

# qx_tool(<name> SOURCES ... DEPS ...): a helper program for tests and
# benchmarks (emulators, generators); built into bin/ but not installed.
function(qx_tool name)
  cmake_parse_arguments(QT "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  set_property(GLOBAL APPEND PROPERTY QX_PROGRAMS ${name})
endfunction()

# qx_test_support_check(): the tests that no program and no production
# library holds test support. Call it once every component, program and
# library is defined.
#
# TestSupport.OutOfProductionBuilds lists the built production archives
# (the global property QX_LIBRARIES) and programs (QX_PROGRAMS) and fails on
# an object built from a *_fake.cpp or *_testing.cpp, or on a definition of
# a symbol that a testing archive (QX_TESTING_LIBRARIES) defines.
# TestSupport.CheckFindsAFake runs the same check on a testing archive, so
# that a check that can no longer fail shows. qx_component and qx_tool fill
# the properties; a library made without them (the desktop half's, the
# shared test support) appends itself.
function(qx_test_support_check)
  get_property(libraries GLOBAL PROPERTY QX_LIBRARIES)
  get_property(programs GLOBAL PROPERTY QX_PROGRAMS)
  get_property(testing GLOBAL PROPERTY QX_TESTING_LIBRARIES)
  set(production ${libraries} ${programs})
  set(testing_files)
  foreach(lib ${testing})
    list(APPEND testing_files $<TARGET_FILE:${lib}>)
  endforeach()
  set(production_files)
  foreach(target ${production})
    list(APPEND production_files $<TARGET_FILE:${target}>)
  endforeach()
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_test_support.sh)
  add_test(NAME TestSupport.OutOfProductionBuilds
           COMMAND bash ${script} ${CMAKE_NM} ${testing_files} -- ${production_files})
  if(testing)
    list(GET testing_files 0 sample)
    add_test(NAME TestSupport.CheckFindsAFake COMMAND bash ${script} ${CMAKE_NM} ${testing_files} -- ${sample})
    set_tests_properties(TestSupport.CheckFindsAFake PROPERTIES PASS_REGULAR_EXPRESSION "test support in ")
  endif()
endfunction()

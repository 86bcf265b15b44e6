# Helpers of the desktop half (Qt 6).

# qx_autogen_follows_sources(<target>): lets AUTOMOC and AUTOUIC see the
# files that a CONFIGURE_DEPENDS glob adds to <target> in a build folder
# that exists already. Autogen runs again only when a file it knew before
# changes; this gives <target> one more source, a generated header that
# lists its sources and is rewritten whenever that list changes. Call it
# after the target's sources are all given.
function(qx_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h)
  file(CONFIGURE OUTPUT ${list} CONTENT "// ${sources}\n")
  target_sources(${target} PRIVATE ${list})
endfunction()

# qx_qt_test(<name> SOURCES <source...> LIBS <libs...>): one Qt Test program,
# registered with CTest. It runs on the offscreen platform with a private
# configuration folder (qt_test_main.h), so it needs no display and never
# touches the user's settings.
function(qx_qt_test name)
  cmake_parse_arguments(QQ "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QQ_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_link_libraries(${name} PRIVATE ${QQ_LIBS} Qt6::Test Qt6::Widgets)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS desktop)
endfunction()

# qx_qt_component(<target> [RECURSE] [ASSETS <qrc>] [DEPS <libs...>]
#                 [TEST_PREFIX <prefix>] [TEST_LIBS <libs...>]
#                 [TEST_TOOLS <programs...>] [TEST_SETUP <function>])
#
# Builds one desktop folder as qx_component does a console one; the files'
# names say where they go:
#
#   *.cpp *.h *.ui               the static library <target> (AUTOMOC, AUTOUIC),
#                                with the forms' headers (ui_*.h) on its
#                                include path for the tests
#   *_fake.cpp, *_testing.cpp    the companion <target>_testing, linked by
#                                tests only (TestSupport.OutOfProductionBuilds)
#   *_test.cpp                   one Qt Test program <prefix>_<file> each
#                                (qx_qt_test), linking <target>_testing (or
#                                <target>), TEST_LIBS and the assets
#   *_program.cpp                program entries, left to the folder
#
# RECURSE takes the files of subfolders too. ASSETS names a resource file:
# its objects are the library <target>_assets, and the variable
# <target>_assets (set for the caller) holds them for each program and test
# that shows the windows; in a static library the linker would drop them,
# since no code names them. TEST_TOOLS are programs of the build that the
# tests start; TEST_SETUP, a function called with each test's name (a
# version record, for example).
function(qx_qt_component name)
  cmake_parse_arguments(QQ "RECURSE" "ASSETS;TEST_PREFIX;TEST_SETUP" "DEPS;TEST_LIBS;TEST_TOOLS" ${ARGN})
  set(glob GLOB)
  if(QQ_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(${glob} sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui)
  list(FILTER sources EXCLUDE REGEX "(_test\\.cpp|_(testing|fake)\\.(h|cpp)|_program\\.cpp)$")

  set(assets)
  if(QQ_ASSETS)
    add_library(${name}_assets OBJECT ${QQ_ASSETS})
    set_target_properties(${name}_assets PROPERTIES AUTORCC ON)
    target_link_libraries(${name}_assets PRIVATE Qt6::Core)
    set(assets $<TARGET_OBJECTS:${name}_assets>)
    set(${name}_assets ${assets} PARENT_SCOPE)
  endif()

  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  qx_autogen_follows_sources(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
  target_link_libraries(${name} PUBLIC ${QQ_DEPS} Qt6::Widgets)
  set_property(GLOBAL APPEND PROPERTY QX_LIBRARIES ${name})

  if(NOT QX_BUILD_TESTS)
    return()
  endif()
  file(${glob} support CONFIGURE_DEPENDS ${dir}/*_testing.cpp ${dir}/*_fake.cpp)
  set(test_lib ${name})
  if(support)
    add_library(${name}_testing STATIC ${support})
    target_link_libraries(${name}_testing PUBLIC ${name} ${QQ_TEST_LIBS})
    set_property(GLOBAL APPEND PROPERTY QX_TESTING_LIBRARIES ${name}_testing)
    set(test_lib ${name}_testing)
  endif()
  file(${glob} tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(test ${tests})
    get_filename_component(test_name ${test} NAME_WE)
    set(target ${QQ_TEST_PREFIX}_${test_name})
    qx_qt_test(${target} SOURCES ${test} ${assets} LIBS ${test_lib} ${QQ_TEST_LIBS})
    if(QQ_TEST_TOOLS)
      add_dependencies(${target} ${QQ_TEST_TOOLS})
    endif()
    if(QQ_TEST_SETUP)
      cmake_language(CALL ${QQ_TEST_SETUP} ${target})
    endif()
  endforeach()
endfunction()

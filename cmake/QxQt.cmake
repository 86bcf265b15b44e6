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

# Helpers of the desktop half (Qt 6).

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

# qx_qt_glob_sources(<target> <source...>): adds the sources that a glob
# found to <target>, an AUTOMOC target, so that a header the glob adds later
# reaches moc. Moc runs again only when a file it already knew changes; a
# generated header, one of the target's sources, that lists the sources is
# rewritten whenever the glob finds other files, and so sets moc going.
function(qx_qt_glob_sources target)
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h)
  file(CONFIGURE OUTPUT ${list} CONTENT "// ${ARGN}\n")
  target_sources(${target} PRIVATE ${ARGN} ${list})
endfunction()

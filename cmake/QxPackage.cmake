# The man pages, the documentation that is installed with the programs, and
# the Debian package (CPack) made of everything that `cmake --install`
# installs.
#
# A man page is written once, in scdoc's source form: man/<program>.1.scd,
# turned into roff at build time and installed gzip-compressed for every
# program that the build has. Sections that several pages share are kept in
# man/shared/<name>.scd and stand in a page as the line @<NAME>@ (upper
# case, "-" as "_"), filled in when the build is configured.

option(QX_MAN_PAGES "Build and install the man pages (needs scdoc)" ON)

set(QX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvex)
find_program(QX_GZIP gzip REQUIRED)

if(QX_MAN_PAGES)
  find_program(QX_SCDOC scdoc REQUIRED)
  file(GLOB qx_man_shared CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/shared/*.scd)
  foreach(part ${qx_man_shared})
    get_filename_component(name ${part} NAME_WE)
    string(TOUPPER ${name} name)
    string(REPLACE "-" "_" name ${name})
    file(READ ${part} ${name})
    # A change of a shared part fills the pages in again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${part})
    string(REGEX REPLACE "\n$" "" ${name} "${${name}}")
  endforeach()

  file(GLOB qx_man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1.scd)
  set(qx_man_pages)
  set(QX_MAN_PROGRAMS)  # the programs that have a man page in this build
  foreach(source ${qx_man_sources})
    get_filename_component(page ${source} NAME_WLE)  # primer.1
    get_filename_component(program ${page} NAME_WLE)  # primer
    if(NOT TARGET ${program})
      continue()
    endif()
    set(filled ${PROJECT_BINARY_DIR}/man/${page}.scd)
    set(roff_gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
    configure_file(${source} ${filled} @ONLY)
    add_custom_command(
      OUTPUT ${roff_gz}
      COMMAND ${QX_SCDOC} < ${filled} > ${page}
      COMMAND ${QX_GZIP} -9 -n -f ${page}
      DEPENDS ${filled}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
      COMMENT "Man page ${page}"
      VERBATIM)
    list(APPEND qx_man_pages ${roff_gz})
    list(APPEND QX_MAN_PROGRAMS ${program})
  endforeach()
  add_custom_target(qx_man_pages ALL DEPENDS ${qx_man_pages})
  install(FILES ${qx_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Debian wants the changelog compressed and the copyright file beside it.
set(qx_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${qx_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${QX_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${qx_changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(qx_changelog ALL DEPENDS ${qx_changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright ${qx_changelog_gz}
        DESTINATION ${QX_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION ${QX_DOC_DIR}/samples)
# The README's pictures, where its links (docs/<name>.png) find them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${QX_DOC_DIR}/docs FILES_MATCHING PATTERN "*.png")

# --- The Debian package: quorvex_<version>_<architecture>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR Quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvex developers <developers@quorvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PC tools of the Quorvex serial data logger")
# The extended description, in lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The Quorvex logger records the bytes on its serial input onto a flash\n"
  "card. These tools prepare such a card for a recording (primer), read a\n"
  "recording back into binary, ascii or raw record files (harvest), look\n"
  "into and check such files (qx-records), send demo lines to a logger\n"
  "(linecast), update the logger's firmware (flasher)\n"
  "and, where the package has it, offer both card operations on the desktop\n"
  "(qxpanel) and show a record file's records, lines and plots (qxview).\n"
  "A card is reached as an image file, as a removable disk,\n"
  "through the logger over a serial port, or through a PC Card driver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(QX_DESKTOP)
  # qxpanel loads its SVG icon and picture through Qt's SVG plugins, which
  # the shared-library scan does not see; they are in libqt6svg6, which the
  # scan lists already for qxview (it links Qt's SVG module), so it is not
  # named here a second time. qxpanel shows logs with xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
endif()
include(CPack)


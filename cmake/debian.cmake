# The Linux release: install rules and the Debian package (CPack), included by
# packaging.cmake. The programs read their settings beside their own file
# (the real path of /proc/self/exe), so both layouts keep the settings files
# in a folder of their own and put links to them beside the programs:
#
#   Debian package (/usr)          cmake --install BUILD --prefix DIR
#   /usr/lib/nctools/korbel        DIR/lib/nctools/korbel          the programs
#   /usr/bin/korbel -> ../lib/nctools/korbel   (the same under DIR/bin)
#   /usr/lib/nctools/korbel.ini    DIR/lib/nctools/korbel.ini
#     -> /etc/nctools/korbel.ini     -> ../../etc/nctools/korbel.ini
#   /etc/nctools/korbel.ini        DIR/etc/nctools/korbel.ini      the settings
#   /usr/share/man/man1/korbel.1.gz, /usr/share/doc/nctools/...    (the same under DIR)
#
# and the same for vasto and lumbrant. In the package the settings files are
# conffiles: dpkg keeps a user's edits on upgrade and removes them on purge.
#
# Install components: nctools (all but the settings), local_settings (the
# settings under the prefix, cmake --install only) and debian_settings (the
# settings in /etc, the package only).
set(NCTOOLS_MAINTAINER "nctools maintainers <nctools@example.org>" CACHE STRING
    "Maintainer of the Debian package, as NAME <ADDRESS>")

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
set(nctools_lib lib/nctools)
set(nctools_doc share/doc/nctools)

# The settings files as packaging.cmake writes them for both releases.
set(settings_files ${packaging_dir}/korbel.ini ${packaging_dir}/vasto.ini ${packaging_dir}/lumbrant.ini)

# The links, made here once and installed as they are.
file(REMOVE_RECURSE ${packaging_dir}/links)
foreach(program IN LISTS NCTOOLS_PROGRAMS)
  file(MAKE_DIRECTORY ${packaging_dir}/links/bin ${packaging_dir}/links/local ${packaging_dir}/links/debian)
  file(CREATE_LINK ../${nctools_lib}/${program} ${packaging_dir}/links/bin/${program} SYMBOLIC)
  file(CREATE_LINK ../../etc/nctools/${program}.ini ${packaging_dir}/links/local/${program}.ini SYMBOLIC)
  file(CREATE_LINK /etc/nctools/${program}.ini ${packaging_dir}/links/debian/${program}.ini SYMBOLIC)
endforeach()

# The release notes for users, in English and German, and the Debian
# changelog made from the English ones (cmake/changelog_from_notes.awk); the
# release date and version from its first entry.
set(notes_dir ${CMAKE_SOURCE_DIR}/packaging/release-notes)
set(changelog ${packaging_dir}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${notes_dir}/en.txt ${CMAKE_SOURCE_DIR}/cmake/changelog_from_notes.awk)
execute_process(COMMAND awk -v "maintainer=${NCTOOLS_MAINTAINER}" -f ${CMAKE_SOURCE_DIR}/cmake/changelog_from_notes.awk
                        ${notes_dir}/en.txt
                OUTPUT_FILE ${changelog} COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
file(STRINGS ${changelog} changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" release_date "${changelog_trailer}")
execute_process(COMMAND date -u -d "${release_date}" +%s OUTPUT_VARIABLE release_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "packaging/release-notes/en.txt: no release heading 'NC tools VERSION, YYYY-MM-DD' on top")
endif()
if(NOT changelog_head MATCHES "^nctools \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/release-notes/en.txt begins with '${changelog_head}', not with version "
                  "${PROJECT_VERSION}: the release needs notes of its own")
endif()

# The manual pages from their scdoc sources, and the changelog, gzipped as
# Debian wants them (gzip -9n: no name, no time stamp). The pages are built
# only where scdoc is found, so the programs build with a compiler, CMake and
# Ninja alone; the package and its test need them (scripts/package checks).
find_program(SCDOC scdoc)
set(man_pages "")
if(SCDOC)
  foreach(program IN LISTS NCTOOLS_PROGRAMS)
    set(source ${packaging_dir}/man/${program}.1.scd)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/man/${program}.1.scd ${source} @ONLY)
    set(page ${packaging_dir}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC} -DSOURCE=${source} -DPAGE=${page}
                -DSOURCE_DATE_EPOCH=${release_epoch} -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
        DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
        COMMENT "Manual page ${program}(1)"
        VERBATIM)
    list(APPEND man_pages ${page})
  endforeach()
else()
  message(STATUS "scdoc not found: the manual pages and the package test are skipped "
                 "(scripts/install-deps installs scdoc)")
endif()
add_custom_command(OUTPUT ${packaging_dir}/changelog.gz
    COMMAND gzip -9nkf ${changelog}
    DEPENDS ${changelog}
    COMMENT "changelog.gz"
    VERBATIM)
add_custom_target(package_files ALL DEPENDS ${man_pages} ${packaging_dir}/changelog.gz)

install(TARGETS ${NCTOOLS_PROGRAMS} RUNTIME DESTINATION ${nctools_lib} COMPONENT nctools)
# Stripped (CPack, cmake --install --strip) as Debian strips programs: without
# the compiler's .comment and the .note section either.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN ITEMS ${NCTOOLS_PROGRAMS})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${nctools_lib}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT nctools)
foreach(program IN LISTS NCTOOLS_PROGRAMS)
  install(FILES ${packaging_dir}/links/bin/${program} DESTINATION bin COMPONENT nctools)
endforeach()
if(man_pages)
  install(FILES ${man_pages} DESTINATION share/man/man1 COMPONENT nctools)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${packaging_dir}/changelog.gz
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${nctools_doc} COMPONENT nctools)
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide/en.txt DESTINATION ${nctools_doc} RENAME GUIDE.txt COMPONENT nctools)
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide/de.txt DESTINATION ${nctools_doc} RENAME ANLEITUNG.txt COMPONENT nctools)
# A desktop entry per program (packaging/linux/): file managers offer it
# under "Open With" for NC programs (text) and XML files; the files selected
# go to one start after ":files:", each a run of its own, as Send To does on
# Windows.
foreach(program IN LISTS NCTOOLS_PROGRAMS)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/${program}.desktop DESTINATION share/applications
          COMPONENT nctools)
endforeach()
install(FILES ${notes_dir}/en.txt DESTINATION ${nctools_doc} RENAME RELEASE-NOTES.txt COMPONENT nctools)
install(FILES ${notes_dir}/de.txt DESTINATION ${nctools_doc} RENAME VERSIONSHINWEISE.txt COMPONENT nctools)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${nctools_doc} COMPONENT nctools
        PATTERN guide EXCLUDE)

install(FILES ${settings_files} DESTINATION etc/nctools COMPONENT local_settings)
install(DIRECTORY ${packaging_dir}/links/local/ DESTINATION ${nctools_lib} COMPONENT local_settings)
install(FILES ${settings_files} DESTINATION /etc/nctools COMPONENT debian_settings EXCLUDE_FROM_ALL)
install(DIRECTORY ${packaging_dir}/links/debian/ DESTINATION ${nctools_lib} COMPONENT debian_settings
        EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nctools)
set(CPACK_PACKAGE_VENDOR "the nctools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rewrite machine shop files line by line: korbel, vasto, lumbrant")
set(CPACK_PACKAGE_DESCRIPTION [=[
korbel splits a file of several NC programs into one file per program,
vasto folds M80 lines into the M104 line above them, and lumbrant wraps
runs of stop and position lines of a figure layout into an <after>
element. Each reads its settings from /etc/nctools (korbel.ini, vasto.ini,
lumbrant.ini). The guide for the shop floor, in English and German, is in
/usr/share/doc/nctools.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL nctools debian_settings)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NCTOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The message dialog loads GTK 3 only when it has something to show on a
# display; without it the programs write the message to standard error.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libgtk-3-0)
# Edited settings stay when the package is upgraded; purge removes them and
# whatever else lies in /etc/nctools (postrm).
set(conffiles "")
foreach(program IN LISTS NCTOOLS_PROGRAMS)
  string(APPEND conffiles "/etc/nctools/${program}.ini\n")
endforeach()
file(CONFIGURE OUTPUT ${packaging_dir}/conffiles CONTENT "${conffiles}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_dir}/conffiles ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

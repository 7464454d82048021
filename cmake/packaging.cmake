# What makes the programs a release: the version resource and manifest of
# each Windows program, the install rules and the Debian package. The version
# is the one of project() in the top CMakeLists.txt, the only place it is
# written.
#
#   Windows build   korbel.exe, vasto.exe, lumbrant.exe carry version
#                   information and an application manifest
#                   (packaging/windows/)
#   Linux build     cmake --install BUILD --prefix DIR   -> DIR/bin/korbel, ...
#                   cpack -G DEB --config BUILD/CPackConfig.cmake
#                                                -> nctools_<version>_amd64.deb
#   both            BUILD/VERSION holds the version for scripts
#                   (scripts/build-windows names the zip with it), and
#                   BUILD/packaging/korbel.ini korbel's first settings
set(NCTOOLS_PRODUCT "NC tools")
set(NCTOOLS_COPYRIGHT "Copyright (C) 2026 the nctools authors")
set(NCTOOLS_PROGRAMS korbel vasto lumbrant)
set(NCTOOLS_DESCRIPTION_korbel "NC program separator")
set(NCTOOLS_DESCRIPTION_vasto "NC M-code rewriter (M80 into M104)")
set(NCTOOLS_DESCRIPTION_lumbrant "Figure layout block wrapper")

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/VERSION CONTENT "${PROJECT_VERSION}\n")

# The programs read their settings file beside themselves, and korbel makes
# korbel.ini there on its first run when there is none. Where a user cannot
# write (bin/ of a system prefix, Program Files), that fails, so the releases
# bring korbel.ini with the values korbel would write.
if(WIN32)
  set(machine_dir "c:\\temp")
else()
  set(machine_dir "/tmp")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/korbel.ini
     CONTENT "[Common]\nmachinedir=${machine_dir}\nPrgNumberLen=6\n" NEWLINE_STYLE CRLF)

if(WIN32)
  enable_language(RC)
  foreach(NCTOOLS_PROGRAM IN LISTS NCTOOLS_PROGRAMS)
    set(NCTOOLS_DESCRIPTION "${NCTOOLS_DESCRIPTION_${NCTOOLS_PROGRAM}}")
    set(NCTOOLS_MANIFEST ${CMAKE_BINARY_DIR}/resources/${NCTOOLS_PROGRAM}.exe.manifest)
    set(resource ${CMAKE_BINARY_DIR}/resources/${NCTOOLS_PROGRAM}.rc)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${NCTOOLS_MANIFEST} @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${resource} @ONLY)
    target_sources(${NCTOOLS_PROGRAM} PRIVATE ${resource})
    set_source_files_properties(${resource} TARGET_DIRECTORY ${NCTOOLS_PROGRAM}
        PROPERTIES OBJECT_DEPENDS ${NCTOOLS_MANIFEST})
  endforeach()
  return()
endif()

# The Linux programs as a Debian package and through cmake --install.
include(${CMAKE_SOURCE_DIR}/cmake/debian.cmake)

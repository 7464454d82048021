# What makes the programs a release: the version resource and manifest of
# each Windows program, the install rules and the Debian package. The version
# is the one of project() in the top CMakeLists.txt, the only place it is
# written.
#
#   Windows build   korbel.exe, vasto.exe, lumbrant.exe carry version
#                   information, an application manifest and their icon
#                   (packaging/windows/)
#   Linux build     cmake --install BUILD --prefix DIR   -> DIR/bin/korbel, ...
#                   cpack -G DEB --config BUILD/CPackConfig.cmake
#                                                -> nctools_<version>_amd64.deb
#   Windows build   BUILD/packaging/nctools.wxs, the Windows Installer
#                   package's source for wixl (scripts/build-windows)
#   both            BUILD/VERSION holds the version for scripts
#                   (scripts/build-windows names the zip with it), and
#                   BUILD/packaging/korbel.ini korbel's first settings,
#                   vasto.ini and lumbrant.ini (from packaging/settings/)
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
# vasto.ini and lumbrant.ini, the same for both releases: test=0, with
# comment lines on what test=1 does.
foreach(program IN ITEMS vasto lumbrant)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/settings/${program}.ini ${CMAKE_BINARY_DIR}/packaging/${program}.ini
                 @ONLY NEWLINE_STYLE CRLF)
endforeach()

if(WIN32)
  # Each program's icon is drawn as packaging/windows/icons/NAME.svg and
  # made into BUILD/resources/NAME.ico, with a target NAME_icon: 16, 24, 32
  # and 48 px as bitmaps, 256 px as PNG. nctools.svg is the setup program's.
  find_program(RSVG_CONVERT rsvg-convert)
  find_program(ICOTOOL icotool)
  if(NOT RSVG_CONVERT OR NOT ICOTOOL)
    message(FATAL_ERROR "The program icons need rsvg-convert (librsvg2-bin) and icotool "
                        "(icoutils): scripts/install-deps installs them")
  endif()
  function(nctools_icon name)
    set(svg ${CMAKE_SOURCE_DIR}/packaging/windows/icons/${name}.svg)
    set(ico ${CMAKE_BINARY_DIR}/resources/${name}.ico)
    set(pngs "")
    set(render "")
    foreach(size IN ITEMS 16 24 32 48 256)
      set(png ${CMAKE_BINARY_DIR}/resources/${name}-${size}.png)
      list(APPEND render COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg})
      if(size EQUAL 256)
        list(APPEND pngs --raw=${png})
      else()
        list(APPEND pngs ${png})
      endif()
    endforeach()
    add_custom_command(OUTPUT ${ico}
        ${render}
        COMMAND ${ICOTOOL} -c -o ${ico} ${pngs}
        DEPENDS ${svg}
        COMMENT "Icon ${name}.ico"
        VERBATIM)
    add_custom_target(${name}_icon ${ARGN} DEPENDS ${ico})
  endfunction()
  nctools_icon(nctools ALL)

  # The Windows Installer package's source (packaging/windows/nctools.wxs.in):
  # its product and package codes follow from the version alone, so two
  # builds of one commit give the same codes and a new version new ones.
  set(msi_namespace 2A7292E3-2CFA-4F46-A49C-7EC4D3EA74B0)
  string(UUID NCTOOLS_MSI_PRODUCT_CODE NAMESPACE ${msi_namespace} NAME "product ${PROJECT_VERSION}" TYPE SHA1 UPPER)
  string(UUID NCTOOLS_MSI_PACKAGE_CODE NAMESPACE ${msi_namespace} NAME "package ${PROJECT_VERSION}" TYPE SHA1 UPPER)
  # wixl takes files by paths relative to the folder it runs in, BUILD.
  set(NCTOOLS_MSI_RELEASE release/nctools-${PROJECT_VERSION})
  set(NCTOOLS_MSI_ICON resources/nctools.ico)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/nctools.wxs.in ${CMAKE_BINARY_DIR}/packaging/nctools.wxs @ONLY)

  enable_language(RC)
  foreach(NCTOOLS_PROGRAM IN LISTS NCTOOLS_PROGRAMS)
    set(NCTOOLS_DESCRIPTION "${NCTOOLS_DESCRIPTION_${NCTOOLS_PROGRAM}}")
    set(NCTOOLS_MANIFEST ${CMAKE_BINARY_DIR}/resources/${NCTOOLS_PROGRAM}.exe.manifest)
    set(NCTOOLS_ICON ${CMAKE_BINARY_DIR}/resources/${NCTOOLS_PROGRAM}.ico)
    # The rule that makes the icon lives here, so a target here makes it
    # before the program's folder compiles the resource.
    nctools_icon(${NCTOOLS_PROGRAM})
    add_dependencies(${NCTOOLS_PROGRAM} ${NCTOOLS_PROGRAM}_icon)
    set(resource ${CMAKE_BINARY_DIR}/resources/${NCTOOLS_PROGRAM}.rc)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${NCTOOLS_MANIFEST} @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${resource} @ONLY)
    target_sources(${NCTOOLS_PROGRAM} PRIVATE ${resource})
    set_source_files_properties(${resource} TARGET_DIRECTORY ${NCTOOLS_PROGRAM}
        PROPERTIES OBJECT_DEPENDS "${NCTOOLS_MANIFEST};${NCTOOLS_ICON}")
  endforeach()
  return()
endif()

# The Linux programs as a Debian package and through cmake --install.
include(${CMAKE_SOURCE_DIR}/cmake/debian.cmake)

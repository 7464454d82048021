# Two builds of one commit give the same bytes, wherever the source and build
# folders lie: on the release build, no folder's path reaches an object (the
# file names of __FILE__ and of debug information are written relative), and
# a Windows program carries no link time stamp in its header (the field a
# linker fills with the time of the link is 0; the stripped programs of the
# release get the commit's time there, scripts/build-windows).
set(release "$<CONFIG:Release>")
add_compile_options("$<${release}:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                    "$<${release}:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
if(WIN32)
  add_link_options("$<${release}:LINKER:--no-insert-timestamp>")
endif()

# The hardening flags Debian builds its packages with (dpkg-buildflags,
# Debian 12), on the Linux release build: fortified C library calls, the
# stack protector, relocations read-only and bound at start, and PIE.
# Sanitizer and fuzzing builds (other build types) keep their own flags.
if(WIN32)
  return()
endif()
set(release "$<CONFIG:Release>")
# -U first: a compiler that defines its own level would warn about the redefinition.
add_compile_options("$<${release}:-U_FORTIFY_SOURCE>" "$<${release}:-D_FORTIFY_SOURCE=2>"
                    "$<${release}:-fstack-protector-strong>")
# PIE as -fPIE for every object, the frame library's too: it is linked only
# into programs. (POSITION_INDEPENDENT_CODE would build the library with
# -fPIC, which gives up inlining across its functions: lumbrant 10 % slower.)
add_compile_options("$<${release}:-fPIE>")
add_link_options("$<${release}:LINKER:-z,relro,-z,now>" "$<${release}:-pie>")

# One manual page from its scdoc source, gzipped (-9n, as Debian wants it).
#
#   cmake -DSCDOC=scdoc -DSOURCE=korbel.1.scd -DPAGE=korbel.1.gz
#         -DSOURCE_DATE_EPOCH=SECONDS -P cmake/man_page.cmake
#
# SOURCE_DATE_EPOCH is the date the page shows (the release's), so a rebuild
# gives the same bytes.
if(NOT SCDOC)
  message(FATAL_ERROR "scdoc is missing: it builds the manual pages from packaging/man/*.scd. "
                      "Install the Debian package scdoc (scripts/install-deps does), then configure again.")
endif()
string(REGEX REPLACE "\\.gz$" "" roff ${PAGE})
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${roff} ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${roff})
  message(FATAL_ERROR "scdoc ${SOURCE}: ${errors}")
endif()
execute_process(COMMAND gzip -9nf ${roff} COMMAND_ERROR_IS_FATAL ANY)

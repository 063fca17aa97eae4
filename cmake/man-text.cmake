# Renders a manual page as plain text for Windows: ASCII, no overstriking
# or escape sequences, CR LF line ends.
#   cmake -DGROFF=groff -DSOURCE=page.1 -DTEXT=page.txt -P man-text.cmake
execute_process(COMMAND ${GROFF} -ww -man -Tascii -P-cbou ${SOURCE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${SOURCE} cleanly (${status}): ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(folder ${TEXT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${TEXT} "${text}")

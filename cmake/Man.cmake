# The manual pages. The programs' pages (man/<program>.1.in) take the
# version and the date into their title line at configure time; Lib.3 is
# written from Lib.h's comments at build time, so that the reference page and
# the header never disagree. The readable pages are in <build>/man/ (man -l <build>/man/game.1);
# they are installed compressed (gzip -9n, no name or time stamp in the
# archive, so that a rebuild gives the same bytes), as distributions ship them.
# Every page's date is the release's (cmake/Release.cmake: NEWS's entry for
# the version, or SOURCE_DATE_EPOCH), so that two builds of one commit give
# the same pages; a version that NEWS does not date yet takes the day the
# build was configured.
set(lib_man_date "${lib_release_date}")
# A date given to the version in NEWS configures the pages again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS)
if(NOT lib_man_date)
  string(TIMESTAMP lib_man_date "%Y-%m-%d" UTC)
endif()

set(lib_man_dir ${PROJECT_BINARY_DIR}/man)
set(lib_man1_sources "")
foreach(page alienbase duel game)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${lib_man_dir}/${page}.1 @ONLY)
  list(APPEND lib_man1_sources ${lib_man_dir}/${page}.1)
endforeach()

find_program(LIB_AWK NAMES awk mawk gawk nawk REQUIRED)
set(lib_man3_source ${lib_man_dir}/Lib.3)
set(lib_man3_names ${lib_man_dir}/Lib.3.names)
set(lib_man3_example ${PROJECT_SOURCE_DIR}/man/Lib.3.example.c)
set(lib_man3_example_output ${PROJECT_SOURCE_DIR}/man/Lib.3.example.out)
add_custom_command(OUTPUT ${lib_man3_source} ${lib_man3_names}
  COMMAND ${LIB_AWK} -v version=${PROJECT_VERSION} -v date=${lib_man_date} -v out=${lib_man3_source}
          -v names=${lib_man3_names} -v example=${lib_man3_example}
          -v example_output=${lib_man3_example_output}
          -f ${PROJECT_SOURCE_DIR}/man/Lib.3.awk ${PROJECT_SOURCE_DIR}/lib/Lib.h
  DEPENDS ${PROJECT_SOURCE_DIR}/man/Lib.3.awk ${PROJECT_SOURCE_DIR}/lib/Lib.h
          ${lib_man3_example} ${lib_man3_example_output}
  COMMENT "Writing Lib.3 from Lib.h"
  VERBATIM)

# Without gzip the pages are installed as they are.
find_program(LIB_GZIP gzip)
set(lib_man1_pages "")
set(lib_man3_page "")
foreach(page IN LISTS lib_man1_sources lib_man3_source)
  if(LIB_GZIP)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${LIB_GZIP} -9nkf ${page}
      DEPENDS ${page}
      VERBATIM)
    set(installed ${page}.gz)
  else()
    set(installed ${page})
  endif()
  if(page STREQUAL lib_man3_source)
    set(lib_man3_page ${installed})
  else()
    list(APPEND lib_man1_pages ${installed})
  endif()
endforeach()

# Each routine's name is a link to Lib.3, made in a folder of their own.
set(lib_man3_links ${lib_man_dir}/links)
get_filename_component(lib_man3_page_name ${lib_man3_page} NAME)
string(REGEX REPLACE "^Lib\\." "" lib_man3_suffix "${lib_man3_page_name}")
add_custom_command(OUTPUT ${lib_man3_links}.stamp
  COMMAND ${CMAKE_COMMAND} -DNAMES=${lib_man3_names} -DDIR=${lib_man3_links}
          -DPAGE=${lib_man3_page_name} -DSUFFIX=${lib_man3_suffix} -P ${PROJECT_SOURCE_DIR}/cmake/ManLinks.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${lib_man3_links}.stamp
  DEPENDS ${lib_man3_names} ${PROJECT_SOURCE_DIR}/cmake/ManLinks.cmake
  VERBATIM)
add_custom_target(lib_man_page ALL DEPENDS ${lib_man3_source} ${lib_man3_page} ${lib_man1_pages}
  ${lib_man3_links}.stamp)

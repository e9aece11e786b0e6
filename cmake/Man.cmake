# The manual pages. The programs' pages take the version into their title
# line at configure time; Lib.3 is written from Lib.h's comments at build
# time, so that the reference page and the header never disagree.
set(lib_man_dir ${PROJECT_BINARY_DIR}/man)
set(lib_man1_pages "")
foreach(page alienbase duel game)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${lib_man_dir}/${page}.1 @ONLY)
  list(APPEND lib_man1_pages ${lib_man_dir}/${page}.1)
endforeach()

find_program(LIB_AWK NAMES awk mawk gawk nawk REQUIRED)
# The page's date is the day the build was configured, or SOURCE_DATE_EPOCH's
# for a reproducible build.
string(TIMESTAMP lib_man_date "%Y-%m-%d" UTC)
set(lib_man3_page ${lib_man_dir}/Lib.3)
add_custom_command(OUTPUT ${lib_man3_page}
  COMMAND ${LIB_AWK} -v version=${PROJECT_VERSION} -v date=${lib_man_date} -v out=${lib_man3_page}
          -f ${PROJECT_SOURCE_DIR}/man/Lib.3.awk ${PROJECT_SOURCE_DIR}/lib/Lib.h
  DEPENDS ${PROJECT_SOURCE_DIR}/man/Lib.3.awk ${PROJECT_SOURCE_DIR}/lib/Lib.h
  COMMENT "Writing Lib.3 from Lib.h"
  VERBATIM)
add_custom_target(lib_man_page ALL DEPENDS ${lib_man3_page})

# What names a release, each read from the one file that states it:
#  - the version, from project() in CMakeLists.txt;
#  - its date, from NEWS's entry "release <version> (YYYY-MM-DD)", or from
#    SOURCE_DATE_EPOCH when that is set, so that two builds of one commit
#    give the same manual pages and package changelog wherever and whenever
#    they are made;
#  - the copyright line, from LICENSE.
# Sets lib_release_date (YYYY-MM-DD, empty when NEWS does not date this
# version and SOURCE_DATE_EPOCH is unset), lib_release_epoch (its seconds
# since 1970), lib_copyright (and its lib_copyright_years and
# lib_copyright_holders) and lib_version_text, and writes the header
# version_text.h with what --version prints after the program's name.

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE lib_copyright REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\([cC]\\)" "Copyright (C)" lib_copyright "${lib_copyright}")
if(NOT lib_copyright MATCHES "^Copyright \\(C\\) ([0-9][-0-9, ]*[0-9]) (.+)$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) <years> <holders>'")
endif()
set(lib_copyright_years "${CMAKE_MATCH_1}")
set(lib_copyright_holders "${CMAKE_MATCH_2}")

# Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
function(lib_days_from_civil out year month day)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  if(month GREATER 2)
    math(EXPR mp "${month} - 3")
  else()
    math(EXPR mp "${month} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

set(lib_release_date "")
set(lib_release_epoch "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(lib_release_epoch "$ENV{SOURCE_DATE_EPOCH}")
  string(TIMESTAMP lib_release_date "%Y-%m-%d" UTC)
else()
  string(REPLACE "." "\\." lib_version_pattern "${PROJECT_VERSION}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS lib_news_entry
    REGEX "^\\* Noteworthy changes in release ${lib_version_pattern} \\([0-9]+-[0-9]+-[0-9]+\\)" LIMIT_COUNT 1)
  if(lib_news_entry MATCHES "\\(([0-9]+)-([0-9]+)-([0-9]+)\\)")
    set(year "${CMAKE_MATCH_1}")
    set(month "${CMAKE_MATCH_2}")
    set(day "${CMAKE_MATCH_3}")
    set(lib_release_date "${year}-${month}-${day}")
    # Leading zeros would make math() read octal: strip them.
    string(REGEX REPLACE "^0+" "" month "${month}")
    string(REGEX REPLACE "^0+" "" day "${day}")
    lib_days_from_civil(days ${year} ${month} ${day})
    math(EXPR lib_release_epoch "${days} * 86400")
  endif()
endif()

# --version, as GNU programs give it: the program and version, the
# copyright, the licence and what it allows.
set(lib_version_text " ${PROJECT_VERSION}
${lib_copyright}
License Expat: the MIT licence <https://spdx.org/licenses/MIT.html>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
")
string(REPLACE "\\" "\\\\" lib_version_literal "${lib_version_text}")
string(REPLACE "\"" "\\\"" lib_version_literal "${lib_version_literal}")
string(REPLACE "\n" "\\n" lib_version_literal "${lib_version_literal}")
# Not installed: the programs' text, not the library's interface.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/include/version_text.h CONTENT
"/* What the programs' --version prints after the program's name: the
 * version, the copyright and the licence. Written by cmake/Release.cmake. */
#define LIB_VERSION_TEXT \"@lib_version_literal@\"
" @ONLY)

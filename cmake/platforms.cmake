# The host platforms' table, cmake/platforms.txt, read by the toolchain files
# (before the project has a language) and by cmake/Platform.cmake:
#   read_platform(NAME PREFIX)   PREFIX_<COLUMN> for every column of NAME's row
#                                (the column's name in capitals, "-" read as empty)
#   list_platforms(VAR)          the name of every row, in the table's order
set(PLATFORMS_TABLE "${CMAKE_CURRENT_LIST_DIR}/platforms.txt")

# _platform_fields(LINE COUNT VAR): the COUNT fields of a row, the last one
# the rest of the line.
function(_platform_fields line count var)
  string(REGEX MATCHALL "[^ \t]+" words "${line}")
  math(EXPR last "${count} - 1")
  list(SUBLIST words 0 ${last} head)
  list(SUBLIST words ${last} -1 rest)
  list(JOIN rest " " rest)
  list(APPEND head "${rest}")
  set(${var} "${head}" PARENT_SCOPE)
endfunction()

# _platform_rows(COLUMNS ROWS): the header's column names and the other rows.
macro(_platform_rows columns rows)
  file(STRINGS "${PLATFORMS_TABLE}" ${rows} REGEX "^[^#]")
  list(POP_FRONT ${rows} _header)
  string(REGEX MATCHALL "[^ \t]+" ${columns} "${_header}")
endmacro()

function(read_platform name prefix)
  _platform_rows(columns rows)
  list(LENGTH columns count)
  foreach(row IN LISTS rows)
    _platform_fields("${row}" ${count} fields)
    list(GET fields 0 row_name)
    if(row_name STREQUAL name)
      foreach(column value IN ZIP_LISTS columns fields)
        string(TOUPPER "${column}" column)
        if(value STREQUAL "-")
          set(value "")
        endif()
        set(${prefix}_${column} "${value}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${name}: no such platform in ${PLATFORMS_TABLE}")
endfunction()

function(list_platforms var)
  _platform_rows(columns rows)
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^[^ \t]+" row_name "${row}")
    list(APPEND names ${row_name})
  endforeach()
  set(${var} "${names}" PARENT_SCOPE)
endfunction()

# Fails when a file of the program includes a header from its own layer's
# users: each folder may include only folders listed below it here.
#   cmake -DSOURCE_DIR=<src> -P include_direction.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
set(layers util "web archive shell" catalogue program ui update app)
# Windows are the user interface's and the entry point's business: below app/,
# only ui/ itself includes ui/. The rest logs, reports and asks for Cancel
# through util/ (util/log.h, util/report.h). An exception would name its file
# and header ("update/x.cpp:ui/y.h"); there is none.
set(ui_users ui app)
set(ui_exceptions "")

set(rank 0)
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(faults "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED rank_${folder})
    string(APPEND faults "  ${source}: its folder has no place in the layers\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^#include \"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
    if(NOT DEFINED rank_${target})
      string(APPEND faults "  ${source}: includes ${target}/, which has no place in the layers\n")
    elseif(NOT target STREQUAL folder AND NOT rank_${target} LESS rank_${folder})
      string(APPEND faults "  ${source}: ${folder}/ includes ${target}/, which is not below it\n")
    elseif(target STREQUAL "ui" AND NOT folder IN_LIST ui_users)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT "${source}:${header}" IN_LIST ui_exceptions)
        string(APPEND faults "  ${source}: includes ${header}; only ui/ and app/ include ui/\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that point up or sideways:\n${faults}")
endif()

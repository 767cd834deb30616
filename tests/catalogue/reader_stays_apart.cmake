# Fails when the catalogue reader reaches into the machine: its files may
# include no settings, shortcut, file or error-channel header and call none of
# the registry, file-system, shell or message functions, so that it reads text
# alone and can be fuzzed in one process.
#   cmake -DSOURCE_DIR=<src> -P reader_stays_apart.cmake
set(faults "")
foreach(source catalogue/catalogue_reader.cpp catalogue/catalogue_reader.h catalogue/entry_check.cpp
               catalogue/entry_check.h)
  file(READ "${SOURCE_DIR}/${source}" text)
  string(REGEX MATCHALL "#include \"(shell|ui|update|app|program)/[a-z_]+\\.h\"|#include \"util/(report|files|process)\\.h\"|(Reg[A-Z][A-Za-z]+|SH[A-Z][A-Za-z]+|FindFirstFile[AW]?|CreateFile[AW]?|GetFileAttributes[A-Za-z]*|fopen|readSetting|shortcutExists|reportError|MessageBox[AW]?)\\(" found "${text}")
  foreach(item IN LISTS found)
    string(APPEND faults "  ${source}: ${item}\n")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "The catalogue reader reaches into the machine:\n${faults}")
endif()

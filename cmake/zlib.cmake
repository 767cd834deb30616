# zlib and minizip's zip reader, compiled from Debian's zlib source tree that
# scripts/setup unpacks; none of that code lives in this repository.
set(PELLIDO_ZLIB_SOURCE "${CMAKE_SOURCE_DIR}/.deps/zlib" CACHE PATH
    "Unpacked Debian zlib source tree (apt-get source zlib)")

if(NOT EXISTS "${PELLIDO_ZLIB_SOURCE}/zlib.h" OR
   NOT EXISTS "${PELLIDO_ZLIB_SOURCE}/contrib/minizip/unzip.c")
  message(FATAL_ERROR "No zlib source tree at ${PELLIDO_ZLIB_SOURCE}; run scripts/setup first")
endif()

set(zlib_names adler32 compress crc32 deflate gzclose gzlib gzread gzwrite
    infback inffast inflate inftrees trees uncompr zutil)
list(TRANSFORM zlib_names PREPEND "${PELLIDO_ZLIB_SOURCE}/")
list(TRANSFORM zlib_names APPEND ".c")
add_library(zlib STATIC ${zlib_names})
target_include_directories(zlib SYSTEM PUBLIC "${PELLIDO_ZLIB_SOURCE}")
target_compile_options(zlib PRIVATE -w -O2)

# Only the reader: the program never writes archives.
add_library(minizip STATIC
  "${PELLIDO_ZLIB_SOURCE}/contrib/minizip/unzip.c"
  "${PELLIDO_ZLIB_SOURCE}/contrib/minizip/ioapi.c")
target_include_directories(minizip SYSTEM PUBLIC "${PELLIDO_ZLIB_SOURCE}/contrib/minizip")
target_compile_definitions(minizip PRIVATE NOCRYPT NOUNCRYPT)
target_compile_options(minizip PRIVATE -w -O2)
target_link_libraries(minizip PUBLIC zlib)

# Language level, warnings and Windows version of the project's own code,
# shared by the program, its tests and the benchmark programs.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

# Warnings as errors for the project's own code only.
set(pellido_warnings -Wall -Wextra -Wshadow -Wformat=2 -Wformat-security -Werror)
set(pellido_defines WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601
    __USE_MINGW_ANSI_STDIO=1)

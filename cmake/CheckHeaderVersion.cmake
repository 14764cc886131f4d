# The project version is the one place that holds the version number. The
# public header repeats it as macros so that hosts can test it at compile
# time; configuring stops here when the two disagree.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/travik.h travik_version_lines
     REGEX "^#define TRAVIK_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
set(travik_header_version "")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "TRAVIK_VERSION_${part} ([0-9]+)" match "${travik_version_lines}")
  list(APPEND travik_header_version "${CMAKE_MATCH_1}")
endforeach()
list(JOIN travik_header_version "." travik_header_version)
string(REGEX MATCH "TRAVIK_VERSION_STRING \"([^\"]*)\"" match "${travik_version_lines}")
if(NOT travik_header_version STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/travik.h gives the version ${travik_header_version} "
                      "(\"${CMAKE_MATCH_1}\"), the project ${PROJECT_VERSION}: set both to the same")
endif()

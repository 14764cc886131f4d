# TRAVIK_PRELOAD: what a program that was not built with the sanitizers (the
# Python interpreter) must preload to load a sanitized libtravik.so; empty in
# other builds.
set(TRAVIK_PRELOAD "")
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=address")
  foreach(runtime libasan.so libubsan.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND TRAVIK_PRELOAD ${path})
  endforeach()
  list(JOIN TRAVIK_PRELOAD ":" TRAVIK_PRELOAD)
endif()

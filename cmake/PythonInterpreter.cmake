# The interpreter of the Python package, its tests and its column reader.
# Debian's python3-* packages (numpy, pandas, dask, matplotlib) serve
# /usr/bin/python3, which an interpreter earlier on PATH (pyenv) would not
# see: that one is taken unless Python3_EXECUTABLE names another.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter of the Python package")
endif()
find_package(Python3 3.8 COMPONENTS Interpreter OPTIONAL_COMPONENTS Development.Module)

# The column reader travik._columns (python/) needs the development files;
# without them, or without Python, the library and the tool build as ever.
set(TRAVIK_PYTHON_COLUMNS OFF)
if(Python3_Interpreter_FOUND AND Python3_Development.Module_FOUND)
  set(TRAVIK_PYTHON_COLUMNS ON)
endif()
message(STATUS "travik builds the Python column reader travik._columns "
               "for ${Python3_EXECUTABLE}: ${TRAVIK_PYTHON_COLUMNS}")

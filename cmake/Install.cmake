# What `cmake --install` puts under the prefix: the shared library with its
# versioned soname and the libtravik.so link beside it, the public header,
# the travik tool with its man page and bash completion, the Python package
# (with its column reader where it is built), the docs, a CMake package
# (travik::travik)
# and a pkg-config file. Every path is relative to the prefix, so the install
# may be moved or made with `cmake --install BUILD --prefix DIR`.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TRAVIK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/travik)
set(TRAVIK_INSTALL_PYTHONDIR lib/python3/dist-packages
    CACHE STRING "Where the travik Python package is installed, below the prefix")

install(TARGETS travik EXPORT travikTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/travik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The tool finds the library of its own install, wherever the prefix is.
file(RELATIVE_PATH travik_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(travik_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${travik_bin_to_lib}")
install(TARGETS travik_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} PATTERN man EXCLUDE)
install(FILES docs/man/travik.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES tools/travik-completion.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME travik)

# The Python package, told where the library of its install lies.
install(DIRECTORY python/travik DESTINATION ${TRAVIK_INSTALL_PYTHONDIR}
        PATTERN __pycache__ EXCLUDE)
file(RELATIVE_PATH travik_python_to_library /${TRAVIK_INSTALL_PYTHONDIR}/travik
     /${CMAKE_INSTALL_LIBDIR}/libtravik.so.${PROJECT_VERSION_MAJOR})
file(WRITE ${PROJECT_BINARY_DIR}/_installed.py
     "# Written by cmake --install: the library, relative to this package.\n"
     "LIBRARY = \"${travik_python_to_library}\"\n")
install(FILES ${PROJECT_BINARY_DIR}/_installed.py DESTINATION ${TRAVIK_INSTALL_PYTHONDIR}/travik)
if(TARGET travik_columns)
  file(RELATIVE_PATH travik_python_to_libdir /${TRAVIK_INSTALL_PYTHONDIR}/travik /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(travik_columns PROPERTIES INSTALL_RPATH "$ORIGIN/${travik_python_to_libdir}")
  install(TARGETS travik_columns LIBRARY DESTINATION ${TRAVIK_INSTALL_PYTHONDIR}/travik)
endif()

install(EXPORT travikTargets NAMESPACE travik:: DESTINATION ${TRAVIK_CMAKE_DIR})
configure_package_config_file(cmake/travikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/travikConfig.cmake INSTALL_DESTINATION ${TRAVIK_CMAKE_DIR})
# Hosts built against 1.x run with any later 1.y: the major version is the
# version of the binary interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/travikConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/travikConfig.cmake
              ${PROJECT_BINARY_DIR}/travikConfigVersion.cmake
        DESTINATION ${TRAVIK_CMAKE_DIR})

function(travik_prefix_path variable dir)
  if(IS_ABSOLUTE "${dir}")
    set(${variable} "${dir}" PARENT_SCOPE)
  else()
    set(${variable} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
set(travik_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH travik_pc_prefix_from_pcfiledir /${travik_pc_dir}/ /)
string(REGEX REPLACE "/$" "" travik_pc_prefix_from_pcfiledir "${travik_pc_prefix_from_pcfiledir}")
travik_prefix_path(travik_pc_libdir ${CMAKE_INSTALL_LIBDIR})
travik_prefix_path(travik_pc_includedir ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(cmake/travik.pc.in ${PROJECT_BINARY_DIR}/travik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/travik.pc DESTINATION ${travik_pc_dir})

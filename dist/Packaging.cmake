# Debian packages by CPack (scripts/package.sh): zelvo (the command, the shared
# library, its man page and completions), zelvo-workbench (the window and its
# desktop files) and libzelvo-dev (header, static library, CMake and pkg-config
# files). Run-time dependencies come from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ZELVO_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${ZELVO_AUTHOR} <${ZELVO_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli dev)
if(TARGET zelvo-workbench)
  list(APPEND CPACK_COMPONENTS_ALL workbench)
endif()
if(TARGET zelvo_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELVO_AUTHOR} <${ZELVO_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZELVO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libzelvo.so.0.2 in the package being made.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

# The symbols file of libzelvo (dist/libzelvo.symbols.in: every exported
# symbol with the version it first came in), so that a program built against
# the library depends on the version that has the calls it uses. The test
# library_symbols holds it to what the library exports.
configure_file(${PROJECT_SOURCE_DIR}/dist/libzelvo.symbols.in ${PROJECT_BINARY_DIR}/debian-cli/symbols @ONLY)
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-cli/symbols)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${ZELVO_PACKAGE_cli})
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_CLI_DESCRIPTION "lossless transforms and compressors, one file at a time
zelvo runs the Zelvo workbench's encoders and decoders, automatic decoding of
a stack of methods, the checksum word, byte statistics and benchmarks from the
terminal, on files. This package also holds libzelvo, the shared library
with the same methods for other programs.")

set(CPACK_DEBIAN_WORKBENCH_PACKAGE_NAME ${ZELVO_PACKAGE_workbench})
set(CPACK_DEBIAN_WORKBENCH_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_WORKBENCH_PACKAGE_DEPENDS "${ZELVO_PACKAGE_cli} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_WORKBENCH_DESCRIPTION "desktop workbench for lossless transforms and compressors
Open a file into the Source buffer, apply one of about twenty encoders and see
the result in the Target buffer with its size, ratio, time and a graph of its
byte frequencies; stack results and undo a whole stack by automatic decoding,
add and check a checksum word, compare and save.")

# The Python package is built for the python3 of the machine that makes it,
# whose version its module's file name carries.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${ZELVO_PACKAGE_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
string(REGEX MATCH "^[0-9]+\\.[0-9]+" zelvoPythonVersion "${Python3_VERSION}")
math(EXPR zelvoPythonNext "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "python3 (>= ${zelvoPythonVersion}), python3 (<< ${Python3_VERSION_MAJOR}.${zelvoPythonNext}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numcodecs, python3-zarr, python3-dask, python3-distributed, python3-pandas")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python package of the Zelvo transforms and compressors
import zelvo: encode, decode and automatic decoding of recipes, layout
detection, the experiment engine and the stack search over bytes and NumPy
arrays without a copy; a numcodecs codec for Zarr arrays and Explore over
many files on Dask.")

# The development package also needs what the static library links: the
# packages that hold those libraries' link files.
set(devDepends "${ZELVO_PACKAGE_cli} (= ${PROJECT_VERSION})")
foreach(file IN LISTS ZELVO_LIBRARY_LINK_FILES)
  execute_process(COMMAND dpkg-query -S ${file} OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT owner)
    file(REAL_PATH ${file} real)
    execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(owner MATCHES "^([^:, ]+)")
    string(APPEND devDepends ", ${CMAKE_MATCH_1}")
  else()
    message(WARNING "No Debian package holds ${file}: libzelvo-dev does not depend on it")
  endif()
endforeach()
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${ZELVO_PACKAGE_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${devDepends}")
set(CPACK_COMPONENT_DEV_DESCRIPTION "development files of libzelvo
The header zelvo/zelvo.h, the static library, the link name of the shared one,
and the CMake package (find_package(zelvo), target zelvo::zelvo) and
pkg-config files for building programs that use the Zelvo methods.")

include(CPack)

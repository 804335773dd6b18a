# Writes the version of the Windows Installer package: the program's version
# and, as its third field, a number that rises with every commit, so that two
# packages built from different commits never share a version and the later
# one upgrades the earlier (Windows Installer compares the first three
# fields). The number is BUILD_NUMBER where it is given, otherwise the count
# of commits behind the source tree's HEAD, otherwise 0, with a warning that
# such packages do not tell one tree from another. OUTPUT is written only
# when the version changes, so that the package is built again only then.
#   cmake -DSOURCE_DIR=DIR -DVERSION=1.02 [-DBUILD_NUMBER=N] -DOUTPUT=FILE -P package_version.cmake
if(BUILD_NUMBER STREQUAL "")
  find_program(git git)
  if(git)
    execute_process(COMMAND ${git} -C ${SOURCE_DIR} rev-list --count HEAD
      OUTPUT_VARIABLE BUILD_NUMBER OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE counted ERROR_QUIET)
    if(NOT counted EQUAL 0)
      set(BUILD_NUMBER "")
    endif()
  endif()
  if(BUILD_NUMBER STREQUAL "")
    message(WARNING "No git history to count the package's build number by: it is 0, as for every tree without "
                    "one. Give VESK_BUILD_NUMBER=N to CMake for a package that must upgrade another.")
    set(BUILD_NUMBER 0)
  endif()
endif()
if(NOT BUILD_NUMBER MATCHES "^[0-9]+$" OR BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "The package's build number is a number from 0 to 65535, not ${BUILD_NUMBER}")
endif()
set(version "${VERSION}.${BUILD_NUMBER}")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} written)
endif()
if(NOT written STREQUAL version)
  file(WRITE ${OUTPUT} "${version}")
endif()

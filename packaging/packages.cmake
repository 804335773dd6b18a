# The packages of the Windows build, included by the top-level CMakeLists.txt:
# the zip of the program, the table, the settings and the notes for
# administrators, and the Windows Installer package.

# The texts as administrators get them: CR LF line ends, and a table and
# settings whose entries and startup commands are commented out.
configure_file(${PROJECT_SOURCE_DIR}/docs/README-Windows.txt.in README-Windows.txt @ONLY NEWLINE_STYLE CRLF)
set(vesk_texts ${PROJECT_BINARY_DIR}/package-texts)
add_custom_command(OUTPUT ${vesk_texts}/VeskNT.tab ${vesk_texts}/VeskNT.ini
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/examples/VeskNT.tab -DOUTPUT=${vesk_texts}/VeskNT.tab
          -DKIND=table -P ${PROJECT_SOURCE_DIR}/packaging/texts.cmake
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/examples/VeskNT.ini -DOUTPUT=${vesk_texts}/VeskNT.ini
          -DKIND=settings -P ${PROJECT_SOURCE_DIR}/packaging/texts.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/examples/VeskNT.tab ${PROJECT_SOURCE_DIR}/examples/VeskNT.ini
          ${PROJECT_SOURCE_DIR}/packaging/texts.cmake
  COMMENT "The table and settings of the packages")
add_custom_target(package_texts ALL DEPENDS ${vesk_texts}/VeskNT.tab ${vesk_texts}/VeskNT.ini)

# VeskNT-<version>-win32.zip: cmake --build --preset windows --target package
install(TARGETS VeskNT RUNTIME DESTINATION .)
install(FILES ${vesk_texts}/VeskNT.tab ${vesk_texts}/VeskNT.ini ${PROJECT_BINARY_DIR}/README-Windows.txt
  DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME VeskNT)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME VeskNT-${PROJECT_VERSION}-win32)
include(CPack)

# VeskNT-<version>-win32.msi, the Windows Installer package, by wixl and
# msibuild (msitools): cmake --build --preset windows --target msi. The
# examples go in under names of their own (see packaging/VeskNT.wxs). Its
# ProductVersion is the version and a build number that rises with every
# commit (packaging/package_version.cmake), counted anew at every build;
# VESK_BUILD_NUMBER sets it for a tree without git history.
find_program(VESK_WIXL wixl DOC "wixl, of msitools (Debian's package wixl)")
find_program(VESK_MSIBUILD msibuild DOC "msibuild, of msitools (Debian's package msitools)")
set(VESK_BUILD_NUMBER "" CACHE STRING "The package's build number; the count of commits when empty")
if(VESK_WIXL AND VESK_MSIBUILD)
  set(vesk_msi ${PROJECT_BINARY_DIR}/VeskNT-${PROJECT_VERSION}-win32.msi)
  set(vesk_msi_files ${PROJECT_BINARY_DIR}/msi-files)
  set(vesk_package_version ${PROJECT_BINARY_DIR}/generated/package-version.txt)
  file(MAKE_DIRECTORY ${vesk_msi_files})
  set(vesk_packaging ${PROJECT_SOURCE_DIR}/packaging)
  add_custom_target(package_version
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -DBUILD_NUMBER=${VESK_BUILD_NUMBER} -DOUTPUT=${vesk_package_version} -P ${vesk_packaging}/package_version.cmake
    BYPRODUCTS ${vesk_package_version}
    COMMENT "The package's version")
  add_custom_command(OUTPUT ${vesk_msi}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VeskNT> ${PROJECT_BINARY_DIR}/README-Windows.txt ${vesk_msi_files}
    COMMAND ${CMAKE_COMMAND} -E copy ${vesk_texts}/VeskNT.tab ${vesk_msi_files}/VeskNT.example.tab
    COMMAND ${CMAKE_COMMAND} -E copy ${vesk_texts}/VeskNT.ini ${vesk_msi_files}/VeskNT.example.ini
    COMMAND ${CMAKE_COMMAND} -E env VESK_WIXL=${VESK_WIXL} VESK_MSIBUILD=${VESK_MSIBUILD}
            bash -c "exec bash \"$0\" \"$(cat \"$1\")\" \"$2\" \"$3\"" ${vesk_packaging}/build-package
            ${vesk_package_version} ${vesk_msi_files} ${vesk_msi}
    DEPENDS VeskNT package_texts package_version ${vesk_package_version} ${vesk_texts}/VeskNT.tab
            ${vesk_texts}/VeskNT.ini ${PROJECT_BINARY_DIR}/README-Windows.txt ${vesk_packaging}/VeskNT.wxs
            ${vesk_packaging}/build-package ${vesk_packaging}/CustomAction.idt
            ${vesk_packaging}/InstallExecuteSequence.idt
    VERBATIM
    COMMENT "The Windows Installer package")
  add_custom_target(msi ALL DEPENDS ${vesk_msi})
else()
  message(WARNING "wixl or msibuild not found: no Windows Installer package (tools/setup installs them)")
endif()

# The packages of the Windows build, included by the top-level CMakeLists.txt:
# the zip of the program, the examples and the notes for administrators, and
# the Windows Installer package.

# VeskNT-<version>-win32.zip: cmake --build --preset windows --target package
configure_file(${PROJECT_SOURCE_DIR}/docs/README-Windows.txt.in README-Windows.txt @ONLY)
install(TARGETS VeskNT RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/VeskNT.tab ${PROJECT_SOURCE_DIR}/examples/VeskNT.ini
  ${PROJECT_BINARY_DIR}/README-Windows.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME VeskNT)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME VeskNT-${PROJECT_VERSION}-win32)
include(CPack)

# VeskNT-<version>-win32.msi, the Windows Installer package, by wixl
# (msitools): cmake --build --preset windows --target msi. The examples go
# in under names of their own (see packaging/VeskNT.wxs).
find_program(VESK_WIXL wixl DOC "wixl, of msitools (Debian's package wixl)")
if(VESK_WIXL)
  set(vesk_msi ${PROJECT_BINARY_DIR}/VeskNT-${PROJECT_VERSION}-win32.msi)
  set(vesk_msi_files ${PROJECT_BINARY_DIR}/msi-files)
  file(MAKE_DIRECTORY ${vesk_msi_files})
  add_custom_command(OUTPUT ${vesk_msi}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VeskNT> ${PROJECT_BINARY_DIR}/README-Windows.txt
            ${PROJECT_SOURCE_DIR}/packaging/VeskNT.wxs ${vesk_msi_files}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/VeskNT.tab ${vesk_msi_files}/VeskNT.example.tab
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/VeskNT.ini ${vesk_msi_files}/VeskNT.example.ini
    COMMAND ${VESK_WIXL} -a x86 -D Version=${PROJECT_VERSION} -D SourceDir=. -o ${vesk_msi} VeskNT.wxs
    WORKING_DIRECTORY ${vesk_msi_files}
    DEPENDS VeskNT ${PROJECT_SOURCE_DIR}/packaging/VeskNT.wxs ${PROJECT_SOURCE_DIR}/examples/VeskNT.tab
            ${PROJECT_SOURCE_DIR}/examples/VeskNT.ini ${PROJECT_BINARY_DIR}/README-Windows.txt
    COMMENT "The Windows Installer package")
  add_custom_target(msi ALL DEPENDS ${vesk_msi})
else()
  message(WARNING "wixl not found: no Windows Installer package (tools/setup installs it)")
endif()

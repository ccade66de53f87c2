# What an installation holds and how CPack makes the Debian package of it; scripts/package drives
# it (and the Windows archive, which needs no CPack). Programs that exist in this build are
# installed: zrflash and zrflash-demo, and zrflash-cli once there is such a target.

set(ZRFLASH_PACKAGE_SUFFIX "" CACHE STRING
    "Appended to the package version, e.g. ~demo for a package that carries stand-in firmware")
if(ZRFLASH_FIRMWARE_STAND_IN AND NOT ZRFLASH_PACKAGE_SUFFIX MATCHES "demo")
  message(STATUS "The images are stand-ins: scripts/package makes a package of this build only with --demo-firmware")
endif()

set(zrPrograms "")
foreach(program zrflash zrflash-demo zrflash-cli)
  if(TARGET ${program})
    list(APPEND zrPrograms ${program})
  endif()
endforeach()

if(WIN32)
  # The archive takes the executables from the build folder; the command-line program gets the
  # same resources as the window program (version, icon) unless it brings its own.
  if(TARGET zrflash-cli)
    get_target_property(cliSources zrflash-cli SOURCES)
    if(NOT cliSources MATCHES "\\.rc(;|$)")
      target_sources(zrflash-cli PRIVATE ${CMAKE_SOURCE_DIR}/platform/win32/zrflash.rc)
      target_compile_definitions(zrflash-cli PRIVATE ZRFLASH_PROGRAM_NAME=zrflash-cli)
    endif()
  endif()
  # The archive's programs, one "name file" a line, for scripts/package.
  list(REMOVE_ITEM zrPrograms zrflash-demo)
  set(archivePrograms "")
  foreach(program ${zrPrograms})
    string(APPEND archivePrograms "${program} $<TARGET_FILE:${program}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/archive-programs.txt CONTENT "${archivePrograms}")
  return()
endif()

include(GNUInstallDirs)
# Folders as Debian has them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(zrShare ${CMAKE_INSTALL_DATAROOTDIR})
set(zrPackaging ${CMAKE_SOURCE_DIR}/packaging)
set(zrStaged ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS ${zrPrograms} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# udev reads /usr/lib/udev/rules.d; /etc/udev/rules.d stays the administrator's.
install(FILES ${zrPackaging}/linux/70-zrflash.rules DESTINATION lib/udev/rules.d)
install(FILES ${zrPackaging}/linux/zrflash.desktop DESTINATION ${zrShare}/applications)
install(FILES ${zrPackaging}/icons/zrflash.svg DESTINATION ${zrShare}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${zrPackaging}/icons/zrflash-${size}.png DESTINATION ${zrShare}/icons/hicolor/${size}x${size}/apps
          RENAME zrflash.png)
endforeach()
install(FILES ${zrPackaging}/linux/copyright DESTINATION ${zrShare}/doc/zrflash)

# Man pages and the changelog, with @PROJECT_VERSION@ filled in and compressed the Debian way
# (gzip -9n leaves out name and time).
find_program(ZR_GZIP gzip)
set(zrCompressed "")
function(zr_compressed source destination)
  get_filename_component(name "${source}" NAME)
  configure_file(${source} ${zrStaged}/${name} @ONLY)
  set(output ${zrStaged}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "${ZR_GZIP} -9nc \"$0\" > \"$1\"" ${zrStaged}/${name} ${output}
    DEPENDS ${zrStaged}/${name} VERBATIM)
  install(FILES ${output} DESTINATION ${destination})
  set(zrCompressed ${zrCompressed} ${output} PARENT_SCOPE)
endfunction()
foreach(program ${zrPrograms})
  if(EXISTS ${zrPackaging}/linux/${program}.1)
    zr_compressed(${zrPackaging}/linux/${program}.1 ${zrShare}/man/man1)
  else()
    message(WARNING "${program} has no man page (packaging/linux/${program}.1)")
  endif()
endforeach()
zr_compressed(${zrPackaging}/linux/changelog ${zrShare}/doc/zrflash)
add_custom_target(zr_packaging_files ALL DEPENDS ${zrCompressed})

# The Debian package. Its version is the program's, plus ZRFLASH_PACKAGE_SUFFIX.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zrflash)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}${ZRFLASH_PACKAGE_SUFFIX})
set(CPACK_PACKAGE_CONTACT "zrflash maintainers <maintainers@users.noreply.c-seed-88f786d4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware update for the ZR-12 and ZR-14 measuring tweezers")
# The synopsis above, then this as the extended description (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zrflash brings new firmware into the measuring tweezers ZR-12 and ZR-14
(USB HID) and changes three of their options. It saves the instrument's
settings memory to a file before every update.
.
The package holds the window program (Qt 6), a demonstration copy that
talks to a simulated instrument, and a udev rule that lets the user at the
seat open the instrument without root.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${zrPackaging}/linux/postinst ${zrPackaging}/linux/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
include(CPack)

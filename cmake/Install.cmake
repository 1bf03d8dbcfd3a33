# Install rules for the layout of InstallDirs.cmake.

# Libraries that live in the private folder: the driver selector, every driver
# (scanner_driver_library adds them) and whatever else only our programs and
# backend load. A library joins with
#   set_property(GLOBAL APPEND PROPERTY SCANHOST_PRIVATE_LIBRARIES <target>)
get_property(SCANHOST_PRIVATE_LIBRARIES GLOBAL PROPERTY SCANHOST_PRIVATE_LIBRARIES)

scanhost_origin_path(bin_to_sane ${CMAKE_INSTALL_BINDIR} ${SCANHOST_SANE_BACKEND_DIR})
scanhost_origin_path(bin_to_private ${CMAKE_INSTALL_BINDIR} ${SCANHOST_PRIVATE_LIB_DIR})
scanhost_origin_path(sane_to_private ${SCANHOST_SANE_BACKEND_DIR} ${SCANHOST_PRIVATE_LIB_DIR})

set_target_properties(scanhost PROPERTIES INSTALL_RPATH "${bin_to_sane};${bin_to_private}")
install(TARGETS scanhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set_target_properties(sane-jzsane PROPERTIES INSTALL_RPATH "${sane_to_private}")
install(TARGETS sane-jzsane LIBRARY DESTINATION ${SCANHOST_SANE_BACKEND_DIR} NAMELINK_SKIP)

foreach(lib IN LISTS SCANHOST_PRIVATE_LIBRARIES)
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${lib} LIBRARY DESTINATION ${SCANHOST_PRIVATE_LIB_DIR} NAMELINK_SKIP)
endforeach()

# Every SANE front end finds the backend through this one-line file.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/jzsane "jzsane\n")
install(FILES ${PROJECT_BINARY_DIR}/packaging/jzsane
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/sane.d/dll.d)

configure_file(${PROJECT_SOURCE_DIR}/packaging/scanhost.service.in
  ${PROJECT_BINARY_DIR}/packaging/scanhost.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/scanhost.service DESTINATION ${SCANHOST_USER_UNIT_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/config.ini DESTINATION ${SCANHOST_DATA_DIR})

# The web app and the SDK: share/scanhost/web/, the folder the service serves
# by default (found beside the executable's bin/).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/web/ DESTINATION ${SCANHOST_DATA_DIR}/web)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page and the changelog are installed compressed, with no
# time stamp in the archive, so the same sources give the same package.
set(SCANHOST_PACKAGE_CONTACT "scanhost maintainers <maintainers@users.noreply.c-seed-9f6fff4b.example>"
  CACHE STRING "Maintainer named in the package and its changelog")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(compressed)
foreach(doc ${PROJECT_SOURCE_DIR}/packaging/scanhost.1 ${PROJECT_BINARY_DIR}/packaging/changelog)
  get_filename_component(name ${doc} NAME)
  set(gz ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${doc} ${gz}
    DEPENDS ${doc} VERBATIM)
  list(APPEND compressed ${gz})
endforeach()
add_custom_target(scanhost-docs ALL DEPENDS ${compressed})
install(FILES ${PROJECT_BINARY_DIR}/packaging/scanhost.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything the rules above install, so a packaging build need not build the tests.
add_custom_target(installables DEPENDS scanhost sane-jzsane ${SCANHOST_PRIVATE_LIBRARIES} scanhost-docs)

# The Debian package, built by CPack (scripts/package.sh) from the install
# rules. Library dependencies come from dpkg-shlibdeps; what the service needs
# at run time without linking it (OCR language data, the CJK font for
# watermarks) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scanhost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SCANHOST_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local scanning service for web pages, with a SANE backend")
# CPack indents these lines; "." alone stands for an empty line.
set(CPACK_PACKAGE_DESCRIPTION "scanhost lets a web page in the user's browser drive the scanners attached
to the computer over a WebSocket on localhost: list and open scanners,
change their settings, scan, keep pages in batches, convert them to other
images and documents (PDF, searchable PDF, TIFF, OFD, zip) and upload them.
.
It runs once per desktop session as a systemd user service. The package
also registers its SANE backend, so every SANE front end such as scanimage
reaches the same scanners.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_INSTALL_PREFIX}/${SCANHOST_PRIVATE_LIB_DIR} ${CMAKE_INSTALL_PREFIX}/${SCANHOST_SANE_BACKEND_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "tesseract-ocr-osd, tesseract-ocr-eng, tesseract-ocr-chi-sim, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsane1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sane-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Files under /etc are the administrator's once installed: upgrades keep their
# changes and removal leaves them until purge.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles
  "${CMAKE_INSTALL_FULL_SYSCONFDIR}/sane.d/dll.d/jzsane\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/packaging/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)

# Installed layout (Debian's with CMAKE_INSTALL_PREFIX=/usr):
#   bin/scanhost
#   lib/<multiarch>/sane/libsane-jzsane.so.1      where SANE's dll loader looks
#   lib/<multiarch>/scanhost/                     driver libraries, private
#   /etc/sane.d/dll.d/jzsane                      registers the backend
#   lib/systemd/user/scanhost.service             per-session user service
#   share/scanhost/config.ini                     commented defaults, copied into a
#                                                 user's configuration folder on first start
#   share/scanhost/web/                           the web app and the JavaScript SDK
# Installed programs find each other through runpaths relative to their own
# folder, so the tree can be installed under any prefix.
include(GNUInstallDirs)

set(SCANHOST_SANE_BACKEND_DIR ${CMAKE_INSTALL_LIBDIR}/sane)
set(SCANHOST_PRIVATE_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/scanhost)
set(SCANHOST_DATA_DIR ${CMAKE_INSTALL_DATADIR}/scanhost)
set(SCANHOST_USER_UNIT_DIR lib/systemd/user)

# "$ORIGIN/<path from one installed folder to another>"
function(scanhost_origin_path out from to)
  file(RELATIVE_PATH rel ${CMAKE_INSTALL_PREFIX}/${from} ${CMAKE_INSTALL_PREFIX}/${to})
  set(${out} "$ORIGIN/${rel}" PARENT_SCOPE)
endfunction()

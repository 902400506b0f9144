# vorl.pc, in two forms chosen when it is installed (so `cmake --install
# --prefix` decides too, and CPack's staging DESTDIR does not):
#   under /usr        plain paths (prefix=/usr), so that pkg-config drops
#                     the system directories: --cflags is empty there
#   any other prefix  every path from ${pcfiledir}, so the tree can be
#                     installed under DESTDIR and moved as a whole
set(VORL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH prefix_from_pkgconfigdir /root/${VORL_PKGCONFIGDIR} /root)
string(REGEX REPLACE "/$" "" prefix_from_pkgconfigdir "${prefix_from_pkgconfigdir}")

set(VORL_PC_PREFIX /usr)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vorl.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/system/vorl.pc @ONLY)
set(VORL_PC_PREFIX "\${pcfiledir}/${prefix_from_pkgconfigdir}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vorl.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/relocatable/vorl.pc @ONLY)

install(CODE "
  string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" vorl_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(vorl_pc relocatable)
  if(vorl_prefix STREQUAL \"/usr\")
    set(vorl_pc system)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VORL_PKGCONFIGDIR}\" TYPE FILE
       FILES \"${PROJECT_BINARY_DIR}/pkgconfig/\${vorl_pc}/vorl.pc\")
" COMPONENT dev)

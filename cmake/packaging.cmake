# Debian packages with CPack's DEB generator, one per install component:
#   program -> vorl        the program, the web wizard's program (libexec),
#                          the modules for CUPS queues and the terminal
#                          (beside the plug-in), its data, man pages, completion, the
#                          CUPS filter and its PPD, the README and the guides
#                          (every install rule without a component of its own
#                          lands here)
#   plugin  -> vorl-plugin the plug-in, in lib/<multiarch>/vorl/
#   dev     -> vorl-dev    the header, vorl.pc and the C example host
# A 32-bit build packages only the plug-in and the developer files, for the
# plug-in's 32-bit hosts. Library dependencies come from dpkg-shlibdeps, the
# packages' dependencies on each other from the components'.
option(VORL_PACKAGE_DOCS "Install each Debian package's copyright, changelog and lintian overrides" OFF)

set(VORL_COMPONENTS program plugin dev)
set(VORL_PACKAGE_program vorl)
set(VORL_PACKAGE_plugin vorl-plugin)
set(VORL_PACKAGE_dev vorl-dev)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 OR NOT VORL_BUILD_APPS)
  set(VORL_COMPONENTS plugin dev)
endif()

set(VORL_DEBIAN_REVISION 1)
set(VORL_DEBIAN_VERSION ${PROJECT_VERSION}-${VORL_DEBIAN_REVISION})

if(VORL_PACKAGE_DOCS)
  # Compressed without a name or time stamp, so that both architectures ship
  # the same bytes (the plug-in and -dev packages are Multi-Arch: same).
  set(VORL_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${VORL_CHANGELOG} @ONLY)
  add_custom_command(OUTPUT ${VORL_CHANGELOG}.gz
    COMMAND gzip -9 -n -f -k ${VORL_CHANGELOG}
    DEPENDS ${VORL_CHANGELOG}
    COMMENT "Compressing the Debian changelog")
  add_custom_target(vorl_changelog ALL DEPENDS ${VORL_CHANGELOG}.gz)
  foreach(component IN LISTS VORL_COMPONENTS)
    set(package ${VORL_PACKAGE_${component}})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${VORL_CHANGELOG}.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    # Each warning lintian keeps, with its reason.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorl)
set(CPACK_PACKAGE_VENDOR "the vorl developers")
# Apache License 2.0. Debian's control file has no field for it: each
# package's copyright file (packaging/copyright) names it, and CPack's
# generic licence resource is the full text.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack's own default: only then does the DEB generator take the first line
# of each component's description as that package's summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "vorl maintainers <maintainers@vorl.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${VORL_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VORL_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vorl)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS cups-daemon)
set(CPACK_COMPONENT_PROGRAM_DEPENDS plugin)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "printer maintenance wizards for one inkjet printer model
vorl runs the printer maintenance plug-in's three wizards, Nozzle Check,
Head Cleaning and Print Head Alignment, on a printer device, a CUPS queue or
a built-in virtual printer, interactively at a terminal or from a script,
and decodes what a printer receives. It also carries tools for translators
of the plug-in's message catalogue.
.
The package holds the program (with the web wizard's program and the
modules for CUPS queues and the terminal, loaded when used), its data (the
message catalogue, sample images and stand-in alignment sheet data), a CUPS
command filter that gives the Clean Print Heads and Print Self-Test Page
buttons of a print queue to the plug-in, the filter's PPD, manual pages,
bash completion, the README and the guides.")

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME vorl-plugin)
set(CPACK_DEBIAN_PLUGIN_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION
    "printer maintenance plug-in for one inkjet printer model
libvorl.so is a module that printer utilities load with dlopen. It offers
the pages of three maintenance wizards (nozzle check, head cleaning, print
head alignment) and the exact bytes that each button sends to the printer.
It needs nothing but the C library at run time.
.
The module lives in a directory of its own, off the linker's path; the
i386 package serves 32-bit printer utilities.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME vorl-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS plugin)
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "printer maintenance plug-in for one inkjet printer model - host development
The C header vorl.h (C99 and C++) describes the whole contract between the
printer maintenance plug-in and the program that loads it, and the
pkg-config file vorl.pc names the header's directory and the installed
module (pkg-config --variable=plugin vorl). A small C host that loads the
module, lists its commands and releases it is in the package's examples.")

# Both architectures of these can be installed side by side (CPACK_ names
# reach the script).
set(CPACK_VORL_MULTIARCH_SAME vorl-plugin vorl-dev)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/post-build.cmake)

include(CPack)

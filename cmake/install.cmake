# What `cmake --install` puts in place for programs built outside this tree: the two shared libraries
# with their sonames, the public headers and the platform headers they include, the tools, a CMake
# package (find_package(qdapi) gives qdapi::qdapi, which brings qdapi::ipellum along) and qdapi.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers go into folders of their own: the platform's os2.h and pc*.h must not land loose in a
# system include directory.
set(QD_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qdapi)
set(QD_INSTALL_PLATFORM_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/pellum)
set(QD_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qdapi)
set(QD_INSTALLED_TOOLS pellum-id pellum-router)

# The names a program outside uses work inside the tree too.
add_library(qdapi::qdapi ALIAS qdapi)
add_library(qdapi::ipellum ALIAS ipellum)

# A session starts only for the very library version a program was compiled with
# (QDAPI_LIBRARY_VERSION), and the classes' layout changes with it: the soname carries major and minor.
set(QD_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
# An installed tree finds its own libraries wherever it is put: libqdapi.so finds libipellum.so next
# to it, a tool finds both from its bin folder.
file(RELATIVE_PATH qd_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(ipellum qdapi PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${QD_SOVERSION}
                                               INSTALL_RPATH "$ORIGIN")
set_target_properties(${QD_INSTALLED_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/${qd_bin_to_lib}")

# A sanitizer build's libraries need the sanitizer runtimes loaded first, so a program linking them
# links with the same options; both the CMake package and qdapi.pc carry them.
set(QD_PC_LINK_OPTIONS "")
if(QD_SANITIZE)
  target_link_options(ipellum INTERFACE $<INSTALL_INTERFACE:${QD_SANITIZE_LINK_OPTIONS}>)
  list(JOIN QD_SANITIZE_LINK_OPTIONS " " QD_PC_LINK_OPTIONS)
  string(PREPEND QD_PC_LINK_OPTIONS " ")
endif()

install(TARGETS ipellum EXPORT qdapiTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        INCLUDES DESTINATION ${QD_INSTALL_PLATFORM_INCLUDEDIR})
install(TARGETS qdapi EXPORT qdapiTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        INCLUDES DESTINATION ${QD_INSTALL_INCLUDEDIR})
# The conduit bridge: a JNI library a virtual machine loads by name, so no soname of its own; it finds
# the class library and the engine beside it.
if(TARGET qdsync)
  set_target_properties(qdsync PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS qdsync LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime)
  # The Java classes whose natives the bridge defines, for a conduit to compile and run against.
  install_jar(qdsync_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT Runtime)
endif()
# The plain-text filter modules, for the settings "EDITIMP"n and "EDITEXP"n to name by path.
install(TARGETS qdtextimp qdtextexp LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/qdapi/filters COMPONENT Runtime)
install(TARGETS ${QD_INSTALLED_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION ${QD_INSTALL_INCLUDEDIR} COMPONENT Development
        FILES_MATCHING PATTERN "*.h")
# sanitize.h is the build's own (the sanitizer marks of the engine and the library), not an interface.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/ DESTINATION ${QD_INSTALL_PLATFORM_INCLUDEDIR} COMPONENT Development
        FILES_MATCHING PATTERN "*.h" PATTERN "sanitize.h" EXCLUDE)

install(EXPORT qdapiTargets NAMESPACE qdapi:: DESTINATION ${QD_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qdapiConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/qdapiConfig.cmake INSTALL_DESTINATION ${QD_INSTALL_CMAKEDIR})
# For the reason the soname gives: only the same major and minor version is compatible.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qdapiConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qdapiConfig.cmake ${CMAKE_BINARY_DIR}/qdapiConfigVersion.cmake
        DESTINATION ${QD_INSTALL_CMAKEDIR} COMPONENT Development)

# qdapi.pc names its prefix relative to its own folder, so the installed tree can be moved or installed
# with `cmake --install --prefix` into another place than the one configured.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QD_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QD_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(QD_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH qd_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" qd_pc_to_prefix "${qd_pc_to_prefix}")
  set(QD_PC_PREFIX "\${pcfiledir}/${qd_pc_to_prefix}")
  set(QD_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QD_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/qdapi.pc.in ${CMAKE_BINARY_DIR}/qdapi.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qdapi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

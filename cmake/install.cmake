# What `cmake --install` lays down for a host: the versioned libqvamux.so, its two public headers, a CMake package
# (find_package(qvamux) gives the imported target qvamux::qvamux) and a pkg-config file (qvamux.pc).
#
# The headers keep the folders they have in the source tree, under include/qvamux/: a host puts include/qvamux on
# its include path and writes #include "mux/qva_mux.h" there as it does in-tree, and the header's own
# #include "util/bufstream.h" resolves the same way.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QVAMUX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qvamux)
set(QVAMUX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qvamux)

# libqvamux.so.1.0.0, with the SONAME libqvamux.so.1 and the link name libqvamux.so.
set_target_properties(qvamux PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(qvamux INTERFACE $<INSTALL_INTERFACE:${QVAMUX_INSTALL_INCLUDEDIR}>)

install(TARGETS qvamux EXPORT qvamuxTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES mux/qva_mux.h DESTINATION ${QVAMUX_INSTALL_INCLUDEDIR}/mux)
install(FILES util/bufstream.h DESTINATION ${QVAMUX_INSTALL_INCLUDEDIR}/util)

install(EXPORT qvamuxTargets NAMESPACE qvamux:: DESTINATION ${QVAMUX_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/qvamuxConfig.cmake.in ${PROJECT_BINARY_DIR}/qvamuxConfig.cmake
                              INSTALL_DESTINATION ${QVAMUX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvamuxConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qvamuxConfig.cmake ${PROJECT_BINARY_DIR}/qvamuxConfigVersion.cmake
        DESTINATION ${QVAMUX_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own folder, so that `cmake --install --prefix` and a moved tree both work.
file(RELATIVE_PATH QVAMUX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QVAMUX_PC_TO_PREFIX ${QVAMUX_PC_TO_PREFIX})
configure_file(cmake/qvamux.pc.in ${PROJECT_BINARY_DIR}/qvamux.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qvamux.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
